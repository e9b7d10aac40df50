#include "Messages/ControlPayload.h"

#include <locale>
#include <sstream>

namespace ostrel {
namespace kestro {
namespace impl {

namespace {

template <typename Number>
std::string Format(Number value) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << value;
  return out.str();
}

template <typename Number>
Number Read(const char *text) {
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  Number value = 0;
  in >> value;  // a failed extraction stores 0, an overflow the nearest limit
  return value;
}

}  // namespace

XmlNode *ParsePayloadElement(XmlDocument &document, const std::string &payload) {
  return document.Parse(payload.c_str()) ? document.TopElement("payload") : nullptr;
}

std::string FormatDecimal(unsigned long value) {
  return Format(value);
}

std::string FormatDecimal(int32_t value) {
  return Format(value);
}

unsigned long ReadUnsignedDecimal(const char *text) {
  return Read<unsigned long>(text);
}

int32_t ReadSignedDecimal(const char *text) {
  return Read<int32_t>(text);
}

void AppendSequenceIdElement(std::string &out, unsigned long sequenceId) {
  out += "<sequenceId>";
  out += FormatDecimal(sequenceId);
  out += "</sequenceId>";
}

void ReadSequenceIdElement(const XmlNode &element, unsigned long &sequenceId) {
  const char *text = ElementText(&element);
  if (*text != '\0') sequenceId = ReadUnsignedDecimal(text);
}

}  // namespace impl
}  // namespace kestro
}  // namespace ostrel
