#pragma once

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

namespace qkfoundation {
namespace testsupport {

using Bytes = std::vector<uint8_t>;

// "00000001 0000012C" to bytes; blanks are ignored.
inline Bytes FromHex(const std::string &hex) {
  Bytes bytes;
  std::string digits;
  for (char c : hex) {
    if (!std::isspace(static_cast<unsigned char>(c))) digits += c;
  }
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// Bytes to upper-case hex, a blank after every 4 bytes (as FromHex reads).
inline std::string ToHex(const Bytes &bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i && i % 4 == 0) hex += ' ';
    hex += kDigits[bytes[i] >> 4];
    hex += kDigits[bytes[i] & 15];
  }
  return hex;
}

}  // namespace testsupport
}  // namespace qkfoundation
