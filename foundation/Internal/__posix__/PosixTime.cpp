/*
 * Converts between seconds as a double and the OS time records, with one Split serving both
 * microseconds and nanoseconds.
 */
#include "__posix__/PosixTime.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "util/QKSaturate.h"

namespace qkfoundation {
namespace posix {
namespace {

// Whole seconds and a fraction in [0, 1) of `units`, saturated.
template <class Fraction>
void Split(double seconds, double units, time_t &whole, Fraction &fraction) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  // Handled first because converting NaN to an integer has no defined result.
  if (std::isnan(seconds)) {
    whole = 0;
    fraction = 0;
    return;
  }
  double integral = 0;
  double part = std::modf(seconds, &integral);
  int64_t s = util::QKSaturateToInt64(integral);
  if (s == kMax) {
    whole = kMax;
    fraction = static_cast<Fraction>(units - 1);
    return;
  }
  // Returning here also keeps the borrow below from taking s under the smallest int64_t.
  if (s == kMin) {  // no fraction at this magnitude
    whole = kMin;
    fraction = 0;
    return;
  }
  // |part| < 1, so the product stays below `units` in magnitude.
  int64_t f = static_cast<int64_t>(part * units);
  // modf gives both parts the sign of the input, so a negative fraction borrows a second: -0.5
  // with 1e6 units starts as 0 and -500000 and ends as -1 and 500000. A fraction smaller than one
  // unit was already cut to 0 and borrows nothing.
  if (f < 0) {
    s -= 1;
    f += static_cast<int64_t>(units);
  }
  if (f >= static_cast<int64_t>(units)) f = static_cast<int64_t>(units) - 1;
  whole = static_cast<time_t>(s);
  fraction = static_cast<Fraction>(f);
}

}  // namespace

TimeVal::TimeVal(double seconds) : value_() {
  Split(seconds, 1e6, value_.tv_sec, value_.tv_usec);
}

double TimeVal::Seconds() const {
  return static_cast<double>(value_.tv_sec) + static_cast<double>(value_.tv_usec) * 1e-6;
}

TimeSpec::TimeSpec(double seconds) : value_() {
  Split(seconds, 1e9, value_.tv_sec, value_.tv_nsec);
}

double TimeSpec::Seconds() const {
  return static_cast<double>(value_.tv_sec) + static_cast<double>(value_.tv_nsec) * 1e-9;
}

}  // namespace posix
}  // namespace qkfoundation
