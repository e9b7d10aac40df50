#pragma once

#include <cstdint>

namespace qkfoundation {
namespace util {

// A run of elements, units or bytes. Valid for a count n when
// location <= n and n - location >= length (unsigned, so negative values
// passed in never pass).
struct QKRange {
  uint64_t location;
  uint64_t length;

  // What a search that finds nothing returns.
  static constexpr QKRange NotFound() { return QKRange{UINT64_MAX, 0}; }
  constexpr bool IsNotFound() const { return location == UINT64_MAX && length == 0; }
  constexpr bool FitsIn(uint64_t count) const {
    return location <= count && count - location >= length;
  }
  constexpr uint64_t End() const { return location + length; }
  constexpr bool operator==(const QKRange &other) const {
    return location == other.location && length == other.length;
  }
  constexpr bool operator!=(const QKRange &other) const { return !(*this == other); }
};

}  // namespace util
}  // namespace qkfoundation
