#pragma once

#include "data/IQKNumber.h"

namespace qkfoundation {
namespace data {

// A signed 64-bit integer number.
class Int : public IQKNumber {
 public:
  explicit Int(long long value) : value_(value) {}

  // The immortal cached object for -1 to 9, else null.
  static Int *Cached(long long value);

  // The absolute value's low 32 bits for values exactly representable as a
  // double; other values hash like the double they compare equal to.
  uint32_t Hash() override;
  // "%lld".
  void Describe(IQKStringAppender &out) override;

  // The low 32 bits.
  int IntValue() override;
  long long LongValue() override;
  double DoubleValue() override;
  bool IsFloat() override;
  bool Is64Bit() override;

  // The hash of an integer value (shared with Double for integral values).
  static uint32_t HashOf(long long value);

 private:
  long long value_;
};

}  // namespace data
}  // namespace qkfoundation
