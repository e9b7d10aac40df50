#include "data/IQKNumber.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <memory>

#include "data/Double.h"
#include "data/IQKEncoding.h"
#include "data/IQKString.h"
#include "data/Int.h"

namespace qkfoundation {
namespace data {
namespace {

// The ASCII string of one printf conversion. The text is measured first in
// a small buffer and printed again into one of its full size when longer,
// so large values ("%f" of 1e300) are never cut.
IQKString *PrintedText(const char *format, ...) {
  char small[32];
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (length <= 0) return IQKString::String();
  if (static_cast<std::size_t>(length) < sizeof small) {
    return IQKString::String(small, static_cast<std::size_t>(length), IQKEncoding::ASCII());
  }
  std::unique_ptr<char[]> large(new char[static_cast<std::size_t>(length) + 1]);
  va_start(args, format);
  std::vsnprintf(large.get(), static_cast<std::size_t>(length) + 1, format, args);
  va_end(args);
  return IQKString::String(large.get(), static_cast<std::size_t>(length), IQKEncoding::ASCII());
}

}  // namespace

bool IQKNumber::Equals(IQKType *other) {
  if (other == this) return true;
  auto *number = dynamic_cast<IQKNumber *>(other);
  if (!number) return false;
  if (!IsFloat() && !number->IsFloat()) return LongValue() == number->LongValue();
  const double mine = DoubleValue();
  const double theirs = number->DoubleValue();
  return mine == theirs || (std::isnan(mine) && std::isnan(theirs));
}

IQKNumber *IQKNumber::Zero() {
  return data::Int::Cached(0);
}

IQKNumber *IQKNumber::Int(int v) {
  return CreateLong(v).AutoRelease();
}

IQKNumber *IQKNumber::Long(long long v) {
  return CreateLong(v).AutoRelease();
}

IQKNumber *IQKNumber::Double(double d) {
  return CreateDouble(d).AutoRelease();
}

base::QKRef<IQKNumber> IQKNumber::CreateInt(int v) {
  return CreateLong(v);
}

base::QKRef<IQKNumber> IQKNumber::CreateLong(long long v) {
  if (IQKNumber *cached = data::Int::Cached(v)) return base::QKAdopt(cached);
  return base::QKAdopt<IQKNumber>(new data::Int(v));
}

base::QKRef<IQKNumber> IQKNumber::CreateDouble(double d) {
  if (d == 0.0) return base::QKAdopt(Zero());
  return base::QKAdopt<IQKNumber>(new data::Double(d));
}

IQKString *IQKNumber::ToString(int v) {
  return PrintedText("%d", v);
}

IQKString *IQKNumber::ToString(long long v) {
  return PrintedText("%lld", v);
}

IQKString *IQKNumber::ToString(double d) {
  return PrintedText("%f", d);
}

}  // namespace data
}  // namespace qkfoundation
