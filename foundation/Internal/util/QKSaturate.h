#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace qkfoundation {
namespace util {

// Double to integer conversions that are defined for every input: truncated
// toward zero, saturated at the limits of the result, NaN to 0. (A plain cast
// of an out-of-range double is undefined behaviour.)
inline int64_t QKSaturateToInt64(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  if (value < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(value);
}

inline int32_t QKSaturateToInt32(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483648.0) return std::numeric_limits<int32_t>::max();
  if (value < -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

}  // namespace util
}  // namespace qkfoundation
