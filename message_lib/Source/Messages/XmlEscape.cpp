#include "Messages/XmlEscape.h"

#include <cstring>

namespace ostrel {
namespace kestro {
namespace impl {

namespace {

const char *Reference(char c) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    default:
      return nullptr;
  }
}

std::size_t EscapedLength(const char *text, std::size_t length) {
  std::size_t escaped = length;
  for (std::size_t i = 0; i < length; ++i) {
    if (const char *reference = Reference(text[i])) escaped += std::strlen(reference) - 1;
  }
  return escaped;
}

void AppendEscaped(std::string &out, const char *text, std::size_t length) {
  std::size_t plainStart = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const char *reference = Reference(text[i]);
    if (!reference) continue;
    out.append(text + plainStart, i - plainStart);
    out.append(reference);
    plainStart = i + 1;
  }
  out.append(text + plainStart, length - plainStart);
}

void AppendElement(std::string &out, const char *name, const char *text, std::size_t length) {
  out += '<';
  out += name;
  out += '>';
  AppendEscaped(out, text, length);
  out += "</";
  out += name;
  out += '>';
}

}  // namespace

std::size_t EscapedXmlLength(const char *text) {
  return text ? EscapedLength(text, std::strlen(text)) : 0;
}

std::size_t EscapedXmlLength(const std::string &text) {
  return EscapedLength(text.data(), text.size());
}

void AppendEscapedXml(std::string &out, const char *text) {
  if (text) AppendEscaped(out, text, std::strlen(text));
}

void AppendEscapedXml(std::string &out, const std::string &text) {
  AppendEscaped(out, text.data(), text.size());
}

void AppendXmlElement(std::string &out, const char *name, const char *text) {
  AppendElement(out, name, text ? text : "", text ? std::strlen(text) : 0);
}

void AppendXmlElement(std::string &out, const char *name, const std::string &text) {
  AppendElement(out, name, text.data(), text.size());
}

}  // namespace impl
}  // namespace kestro
}  // namespace ostrel
