#pragma once

#include <sys/time.h>
#include <time.h>

namespace qkfoundation {
namespace posix {

// Seconds as a double and the OS time records. From a double, the fields are
// normalised (0 <= microseconds < 10^6, likewise nanoseconds), so -1.25 s is
// -2 s and 750,000 us; NaN gives 0 and values outside the record's range
// saturate at its ends.
class TimeVal {
 public:
  explicit TimeVal(double seconds);
  explicit TimeVal(const timeval &value) : value_(value) {}

  double Seconds() const;
  const timeval &Value() const { return value_; }
  operator const timeval &() const { return value_; }

 private:
  timeval value_;
};

class TimeSpec {
 public:
  explicit TimeSpec(double seconds);
  explicit TimeSpec(const timespec &value) : value_(value) {}

  double Seconds() const;
  const timespec &Value() const { return value_; }
  operator const timespec &() const { return value_; }

 private:
  timespec value_;
};

}  // namespace posix
}  // namespace qkfoundation
