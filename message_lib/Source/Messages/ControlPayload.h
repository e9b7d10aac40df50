#ifndef KESTRO_MESSAGES_CONTROLPAYLOAD_H
#define KESTRO_MESSAGES_CONTROLPAYLOAD_H

#include <cstdint>
#include <string>

#include "Messages/XmlDocument.h"

namespace ostrel {
namespace kestro {
namespace impl {

// Pieces of the payload fragments of the control messages. Numbers go through
// streams with the classic locale, so a host's global locale cannot put digit
// grouping into a sequence id.

// Parses a payload fragment wrapped as "<payload>...</payload>" into document;
// returns the payload element, or null.
XmlNode *ParsePayloadElement(XmlDocument &document, const std::string &payload);

std::string FormatDecimal(unsigned long value);
std::string FormatDecimal(int32_t value);
// Formatted stream input: leading whitespace skipped, digits up to the first
// other character; 0 when the text does not begin with a number.
unsigned long ReadUnsignedDecimal(const char *text);
int32_t ReadSignedDecimal(const char *text);

// "<sequenceId>", the id in decimal, "</sequenceId>".
void AppendSequenceIdElement(std::string &out, unsigned long sequenceId);
// The id read from a sequenceId element; an empty element leaves it as it was.
void ReadSequenceIdElement(const XmlNode &element, unsigned long &sequenceId);

}  // namespace impl
}  // namespace kestro
}  // namespace ostrel

#endif  // KESTRO_MESSAGES_CONTROLPAYLOAD_H
