#ifndef KESTRO_MESSAGES_XMLESCAPE_H
#define KESTRO_MESSAGES_XMLESCAPE_H

#include <cstddef>
#include <string>

namespace ostrel {
namespace kestro {
namespace impl {

// Element texts are written with '&', '<' and '>' replaced by entity
// references, so that no text (an id, a target specifier, an error text) can
// change the structure of the document it is written into. Readers expand the
// references again. A null text is the empty text.
std::size_t EscapedXmlLength(const char *text);
std::size_t EscapedXmlLength(const std::string &text);
void AppendEscapedXml(std::string &out, const char *text);
void AppendEscapedXml(std::string &out, const std::string &text);

// Appends "<name>", the escaped text and "</name>".
void AppendXmlElement(std::string &out, const char *name, const char *text);
void AppendXmlElement(std::string &out, const char *name, const std::string &text);

// The same straight into a caller's buffer that the sizes above have made
// large enough; each returns the end of what it wrote and writes no NUL.
char *WriteText(char *out, const char *text);
char *WriteText(char *out, const char *text, std::size_t length);
char *WriteEscapedXml(char *out, const char *text);
char *WriteXmlElement(char *out, const char *name, const char *text);

}  // namespace impl
}  // namespace kestro
}  // namespace ostrel

#endif  // KESTRO_MESSAGES_XMLESCAPE_H
