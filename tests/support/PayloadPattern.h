#pragma once

#include <cstddef>
#include <string>

namespace qkfoundation {
namespace testsupport {

// The payload of `size` bytes that the end-to-end hosts send: every byte
// value occurs (NUL included) and the bytes depend on the size, so a
// receiver that knows only the length it got can tell whether every byte
// arrived as sent.
inline std::string PayloadPattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<char>((i * 131 + size * 7 + 13) & 0xff);
  }
  return bytes;
}

}  // namespace testsupport
}  // namespace qkfoundation
