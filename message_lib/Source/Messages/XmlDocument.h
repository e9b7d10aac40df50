#ifndef KESTRO_MESSAGES_XMLDOCUMENT_H
#define KESTRO_MESSAGES_XMLDOCUMENT_H

#include <memory>
#include <string>
#include <vector>

#include <rapidxml/rapidxml.hpp>

namespace ostrel {
namespace kestro {
namespace impl {

using XmlNode = rapidxml::xml_node<char>;

// One parsed text: the rapidxml document and the buffer it points into. The
// document carries a 64 KiB node pool, so it lives on the heap, never on the
// stack of the thread that reads a message.
class XmlDocument {
 public:
  XmlDocument();
  XmlDocument(const XmlDocument &) = delete;
  XmlDocument &operator=(const XmlDocument &) = delete;
  ~XmlDocument();

  // ParseXmlText into this document; false when the text is null or does not
  // parse.
  bool Parse(const char *text);
  // The first top-level element of that name, or null.
  XmlNode *TopElement(const char *name) const;

 private:
  std::unique_ptr<rapidxml::xml_document<char>> m_document;
  std::vector<char> m_buffer;
};

// Copies text and its NUL into buffer and parses it there into doc (without
// data nodes); false for a null text, a text nested too deeply, or any failure
// while parsing, which leaves doc empty. The nodes point into buffer.
bool ParseXmlText(rapidxml::xml_document<char> &doc, const char *text, std::vector<char> &buffer);
// Whether the node is an element of that name (exact, case-sensitive).
bool IsElementNamed(const XmlNode *node, const char *name);
// The first direct child element of that name (exact, case-sensitive), or null.
XmlNode *FindChild(const XmlNode *parent, const char *name);
// The next sibling element of that name, or null.
XmlNode *FindNextSibling(const XmlNode *element, const char *name);
// An element's text: its first run of character data that is not whitespace
// only, references expanded; "" when it has none.
const char *ElementText(const XmlNode *element);
// The element printed back compactly: no indenting, texts and attribute values
// escaped, an element without text or children as an empty-element tag.
std::string PrintElement(const XmlNode &element);

}  // namespace impl
}  // namespace kestro
}  // namespace ostrel

#endif  // KESTRO_MESSAGES_XMLDOCUMENT_H
