#include "Messages/XmlNesting.h"

#include <algorithm>
#include <cstring>

#include <rapidxml/rapidxml.hpp>

namespace ostrel {
namespace kestro {
namespace impl {

namespace {

// The parser's own character classes, so that the scan agrees with it exactly.
using Tables = rapidxml::internal::lookup_tables<0>;

bool IsSpace(char c) {
  return Tables::lookup_whitespace[static_cast<unsigned char>(c)] != 0;
}
bool IsNameChar(char c) {
  return Tables::lookup_node_name[static_cast<unsigned char>(c)] != 0;
}
bool IsAttributeNameChar(char c) {
  return Tables::lookup_attribute_name[static_cast<unsigned char>(c)] != 0;
}

const char *SkipSpace(const char *p) {
  while (IsSpace(*p)) ++p;
  return p;
}

const char *SkipName(const char *p) {
  while (IsNameChar(*p)) ++p;
  return p;
}

// Every Skip... below returns the text after the construct, or null where the
// parser reports an error.
const char *SkipPast(const char *p, const char *terminator) {
  const char *found = std::strstr(p, terminator);
  return found ? found + std::strlen(terminator) : nullptr;
}

// p is just after "<!DOCTYPE ": up to '>', with bracketed parts skipped whole.
const char *SkipDoctype(const char *p) {
  while (*p != '>') {
    if (*p == '\0') return nullptr;
    if (*p != '[') {
      ++p;
      continue;
    }
    ++p;
    for (std::size_t depth = 1; depth > 0; ++p) {
      if (*p == '[') {
        ++depth;
      } else if (*p == ']') {
        --depth;
      } else if (*p == '\0') {
        return nullptr;
      }
    }
  }
  return p + 1;
}

// p is at the '?' or '!' just after '<': declarations, processing
// instructions, comments, CDATA sections, document types and other "<!" forms.
const char *SkipMarkup(const char *p) {
  if (*p == '?') {
    ++p;
    if ((p[0] == 'x' || p[0] == 'X') && (p[1] == 'm' || p[1] == 'M') &&
        (p[2] == 'l' || p[2] == 'L') && IsSpace(p[3])) {
      p += 4;
    }
    return SkipPast(p, "?>");
  }
  if (p[1] == '-' && p[2] == '-') return SkipPast(p + 3, "-->");
  if (std::strncmp(p + 1, "[CDATA[", 7) == 0) return SkipPast(p + 8, "]]>");
  if (std::strncmp(p + 1, "DOCTYPE", 7) == 0 && IsSpace(p[8])) return SkipDoctype(p + 9);
  return SkipPast(p + 1, ">");
}

// p is just after the element name: attributes, then '>' (the element has
// contents, *opens is set) or "/>".
const char *SkipRestOfStartTag(const char *p, bool *opens) {
  p = SkipSpace(p);
  while (IsAttributeNameChar(*p)) {
    ++p;
    while (IsAttributeNameChar(*p)) ++p;
    p = SkipSpace(p);
    if (*p != '=') return nullptr;
    p = SkipSpace(p + 1);
    const char quote = *p;
    if (quote != '\'' && quote != '"') return nullptr;
    p = std::strchr(p + 1, quote);
    if (!p) return nullptr;
    p = SkipSpace(p + 1);
  }
  if (*p == '>') {
    *opens = true;
    return p + 1;
  }
  if (p[0] == '/' && p[1] == '>') {
    *opens = false;
    return p + 2;
  }
  return nullptr;
}

}  // namespace

bool FewerElementStartsThan(const char *text, std::size_t length, std::size_t depth) {
  const char *end = text + length;
  std::size_t starts = 0;
  for (const char *p = text; (p = static_cast<const char *>(std::memchr(p, '<', end - p)));
       ++p) {
    if (p + 1 < end && p[1] == '/') continue;
    if (++starts > depth) return false;
  }
  return true;
}

std::size_t MeasureXmlNesting(const char *text, std::size_t stopAbove) {
  const char *p = text;
  if (static_cast<unsigned char>(p[0]) == 0xEF && static_cast<unsigned char>(p[1]) == 0xBB &&
      static_cast<unsigned char>(p[2]) == 0xBF) {
    p += 3;
  }
  std::size_t depth = 0;  // elements open around p
  std::size_t deepest = 0;
  for (;;) {
    p = SkipSpace(p);
    if (depth > 0 && *p != '<' && *p != '\0') {
      p = std::strchr(p, '<');  // a run of text
      if (!p) return deepest;
    }
    if (*p != '<') return deepest;  // the end of the text, or text at the top level
    ++p;
    if (*p == '/') {
      if (depth == 0) return deepest;
      p = SkipSpace(SkipName(p + 1));
      if (*p != '>') return deepest;
      ++p;
      --depth;
      continue;
    }
    if (*p == '?' || *p == '!') {
      p = SkipMarkup(p);
      if (!p) return deepest;
      continue;
    }
    if (!IsNameChar(*p)) return deepest;
    deepest = std::max(deepest, depth + 1);
    if (deepest > stopAbove) return deepest;
    bool opens = false;
    p = SkipRestOfStartTag(SkipName(p), &opens);
    if (!p) return deepest;
    if (opens) ++depth;
  }
}

}  // namespace impl
}  // namespace kestro
}  // namespace ostrel
