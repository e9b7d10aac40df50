#ifndef KESTRO_MESSAGES_XMLDOCUMENT_H
#define KESTRO_MESSAGES_XMLDOCUMENT_H

#include <string>
#include <vector>

#include <rapidxml/rapidxml.hpp>

namespace ostrel {
namespace kestro {
namespace impl {

using XmlNode = rapidxml::xml_node<char>;

// One parsed text: the rapidxml document and the buffer it points into. The
// document carries its 64 KiB node pool inside, and readers keep it on their
// stack: a document taken from the heap for every parse (and given back)
// cost more than the parse. At most two are alive at once on the library's
// paths (a control message's data element and its payload).
class XmlDocument {
 public:
  XmlDocument();
  XmlDocument(const XmlDocument &) = delete;
  XmlDocument &operator=(const XmlDocument &) = delete;
  ~XmlDocument();

  // ParseXmlText into this document; false when the text is null or does not
  // parse (std::bad_alloc when memory runs out).
  bool Parse(const char *text);
  // The first top-level element of that name, or null.
  XmlNode *TopElement(const char *name) const;

 private:
  rapidxml::xml_document<char> m_document;
  // The parsed copy of the text: here when it fits, else in m_buffer.
  char m_text[4096];
  std::vector<char> m_buffer;
};

// Copies text and its NUL into buffer and parses it there into doc (without
// data nodes); false for a null text, a text nested too deeply, or any failure
// while parsing, which leaves doc empty. Running out of memory is no such
// failure: std::bad_alloc passes, doc left empty. The nodes point into buffer.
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
// Makes the element, in place, what it reads as once printed back
// (PrintElement) and parsed again, so that it can be read without either:
// every element in it that has child elements, or a text of whitespace only,
// loses its text (the printer drops the one, the parser skips the other).
// False when that text would not parse at all: the printer writes a NUL byte
// that a text or an attribute value holds (from a reference such as "&#0;"),
// and the text ends there. The element may be half done then; read nothing
// more from it.
bool ToReprintedForm(XmlNode &element);

}  // namespace impl
}  // namespace kestro
}  // namespace ostrel

#endif  // KESTRO_MESSAGES_XMLDOCUMENT_H
