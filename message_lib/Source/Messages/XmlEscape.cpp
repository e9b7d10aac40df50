#include "Messages/XmlEscape.h"

#include <cstring>

namespace ostrel {
namespace kestro {
namespace impl {

namespace {

// What the writers replace; payloads hold none of them, so the scans below
// (strcspn goes through the text a block at a time) find nothing.
constexpr char kSpecials[] = "&<>";

const char *Reference(char c) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    default:
      return "&gt;";
  }
}

std::size_t ReferenceLength(char c) {
  return c == '&' ? 5 : 4;
}

// The next special character in [p, end), or end. The text must have a NUL
// at end (C strings and std::string data do); NUL bytes before it are text.
const char *NextSpecial(const char *p, const char *end) {
  for (;;) {
    p += std::strcspn(p, kSpecials);
    if (p >= end) return end;
    if (*p != '\0') return p;
    ++p;
  }
}

std::size_t EscapedLength(const char *text, std::size_t length) {
  const char *end = text + length;
  std::size_t escaped = length;
  for (const char *p = NextSpecial(text, end); p != end; p = NextSpecial(p + 1, end)) {
    escaped += ReferenceLength(*p) - 1;
  }
  return escaped;
}

void AppendEscaped(std::string &out, const char *text, std::size_t length) {
  const char *end = text + length;
  const char *plain = text;
  for (const char *p = NextSpecial(text, end); p != end; p = NextSpecial(plain, end)) {
    out.append(plain, p - plain);
    out.append(Reference(*p), ReferenceLength(*p));
    plain = p + 1;
  }
  out.append(plain, end - plain);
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
  if (!text) return 0;
  std::size_t escaped = 0;
  for (const char *p = text;;) {
    const std::size_t plain = std::strcspn(p, kSpecials);
    escaped += plain;
    p += plain;
    if (*p == '\0') return escaped;
    escaped += ReferenceLength(*p);
    ++p;
  }
}

std::size_t EscapedXmlLength(const std::string &text) {
  return EscapedLength(text.c_str(), text.size());
}

void AppendEscapedXml(std::string &out, const char *text) {
  if (text) AppendEscaped(out, text, std::strlen(text));
}

void AppendEscapedXml(std::string &out, const std::string &text) {
  AppendEscaped(out, text.c_str(), text.size());
}

void AppendXmlElement(std::string &out, const char *name, const char *text) {
  AppendElement(out, name, text ? text : "", text ? std::strlen(text) : 0);
}

void AppendXmlElement(std::string &out, const char *name, const std::string &text) {
  AppendElement(out, name, text.c_str(), text.size());
}

char *WriteText(char *out, const char *text, std::size_t length) {
  std::memcpy(out, text, length);
  return out + length;
}

char *WriteText(char *out, const char *text) {
  return text ? WriteText(out, text, std::strlen(text)) : out;
}

char *WriteEscapedXml(char *out, const char *text) {
  if (!text) return out;
  for (const char *p = text;;) {
    const std::size_t plain = std::strcspn(p, kSpecials);
    out = WriteText(out, p, plain);
    p += plain;
    if (*p == '\0') return out;
    out = WriteText(out, Reference(*p), ReferenceLength(*p));
    ++p;
  }
}

char *WriteXmlElement(char *out, const char *name, const char *text) {
  const std::size_t nameLength = std::strlen(name);
  *out++ = '<';
  out = WriteText(out, name, nameLength);
  *out++ = '>';
  out = WriteEscapedXml(out, text);
  *out++ = '<';
  *out++ = '/';
  out = WriteText(out, name, nameLength);
  *out++ = '>';
  return out;
}

}  // namespace impl
}  // namespace kestro
}  // namespace ostrel
