#pragma once

#include "data/IQKNumber.h"

namespace qkfoundation {
namespace data {

// An IEEE 754 binary64 number.
class Double : public IQKNumber {
 public:
  explicit Double(double value) : value_(value) {}

  // Integral values within the 64-bit range hash like the equal Int; other
  // values from their integral and fractional parts; NaN and the infinities
  // hash to 0.
  uint32_t Hash() override;
  // "%f" through the foundation's formatter.
  void Describe(IQKStringAppender &out) override;

  // Truncated toward zero, saturated; NaN gives 0.
  int IntValue() override;
  long long LongValue() override;
  double DoubleValue() override;
  bool IsFloat() override;
  bool Is64Bit() override;

  // The hash of a double value (shared with Int for values that are not
  // exactly representable).
  static uint32_t HashOf(double value);

 private:
  double value_;
};

}  // namespace data
}  // namespace qkfoundation
