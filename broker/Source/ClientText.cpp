#include "ClientText.h"

namespace ostrel {
namespace kestro {
namespace broker {

std::string CutUtf8(const std::string &text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  std::size_t end = bytes;
  // Back off the continuation bytes so that the cut ends before a sequence.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::string ForLog(const std::string &text) {
  static const char kHex[] = "0123456789abcdef";
  const std::string cut = CutUtf8(text, kMaxLoggedTextBytes);
  std::string out;
  out.reserve(cut.size() + 32);
  for (const char c : cut) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || c == '\\') {
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 0xF];
    } else {
      out += c;
    }
  }
  if (cut.size() < text.size()) out += "...(" + std::to_string(text.size()) + " bytes)";
  return out;
}

}  // namespace broker
}  // namespace kestro
}  // namespace ostrel
