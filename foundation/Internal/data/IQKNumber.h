#pragma once

#include "base/IQKType.h"
#include "base/QKRef.h"

namespace qkfoundation {
namespace data {
class IQKString;

// A number object: a signed 64-bit integer (Int) or a double (Double).
//
// Two numbers are equal when both are integers with the same value, or when
// either is a double and the values compare equal as doubles (two NaNs are
// equal too). Numbers that are equal hash alike, an Int and a Double
// included. Conversions of a double to an integer truncate toward zero and
// saturate at the limits of the result; NaN converts to 0.
class IQKNumber : public IQKType {
 public:
  bool Equals(IQKType *other) override;

  virtual int IntValue() = 0;
  virtual long long LongValue() = 0;
  virtual double DoubleValue() = 0;
  virtual bool IsFloat() = 0;
  // True when the value does not fit in a signed 32-bit integer (always for
  // doubles).
  virtual bool Is64Bit() = 0;

  // The cached integer 0 (immortal).
  static IQKNumber *Zero();
  // Autoreleased numbers; -1 to 9 are the immortal cached integers, and a
  // double that compares equal to 0 is the cached integer 0.
  static IQKNumber *Int(int v);
  static IQKNumber *Long(long long v);
  static IQKNumber *Double(double d);
  // The same, owned.
  static base::QKRef<IQKNumber> CreateInt(int v);
  static base::QKRef<IQKNumber> CreateLong(long long v);
  static base::QKRef<IQKNumber> CreateDouble(double d);

  // Autoreleased ASCII texts with "%d", "%lld" and "%f".
  static IQKString *ToString(int v);
  static IQKString *ToString(long long v);
  static IQKString *ToString(double d);
  using IQKType::ToString;
};

}  // namespace data
}  // namespace qkfoundation
