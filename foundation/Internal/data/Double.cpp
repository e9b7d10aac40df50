/*
 * Wraps a double as a number object whose integer views saturate and whose hash agrees with Int
 * for equal integral values.
 */
#include "data/Double.h"

#include <cmath>

#include "data/IQKStringAppender.h"
#include "data/Int.h"
#include "util/QKSaturate.h"

namespace qkfoundation {
namespace data {
uint32_t Double::HashOf(double value) {
  constexpr double kModulus = 4294967295.0;  // 2^32 - 1
  const double magnitude = std::fabs(value);
  // NaN and the infinities leave before the casts to long long, which are undefined for them.
  if (!std::isfinite(magnitude)) return 0;
  const double whole = std::floor(magnitude);
  // Integral values within the 64-bit range hash like the Int they equal.
  if (whole == magnitude && value >= -0x1p63 && value < 0x1p63) {
    return Int::HashOf(static_cast<long long>(value));
  }
  // The sum keeps its low 32 bits: 2.5 gives 2 + 2147483647 = 2147483649, and -2.5 the same, as
  // only the magnitude counts here.
  const auto wholePart = static_cast<long long>(std::fmod(whole, kModulus));
  const auto fractionPart = static_cast<long long>((magnitude - whole) * kModulus);
  return static_cast<uint32_t>(wholePart + fractionPart);
}

uint32_t Double::Hash() {
  return HashOf(value_);
}

void Double::Describe(IQKStringAppender &out) {
  out.AppendFormat("%f", value_);
}

int Double::IntValue() {
  return util::QKSaturateToInt32(value_);
}

long long Double::LongValue() {
  return util::QKSaturateToInt64(value_);
}

double Double::DoubleValue() {
  return value_;
}

bool Double::IsFloat() {
  return true;
}

bool Double::Is64Bit() {
  return true;
}

}  // namespace data
}  // namespace qkfoundation
