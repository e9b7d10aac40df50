/*
 * Converts seconds held as a double into timeval and timespec records and back, and checks both
 * directions. One parameterised test feeds each table row to both record types, so they must agree
 * on the whole seconds and differ just in the unit of the fraction.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "__posix__/Posix.h"

namespace qkfoundation {
namespace systemtest {
namespace {

using posix::Posix;

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

struct TimeCase {
  double seconds;
  int64_t wholeSeconds;
  long micros;
  long nanos;
};

class TimeRecordConversion : public ::testing::TestWithParam<TimeCase> {};

// Fields are normalised (the fraction is never negative), NaN is 0 and
// values beyond the record's range saturate.
TEST_P(TimeRecordConversion, NormalisesAndSaturates) {
  const TimeCase &c = GetParam();
  const timeval tv = Posix::TimeVal(c.seconds);
  EXPECT_EQ(tv.tv_sec, c.wholeSeconds);
  EXPECT_EQ(tv.tv_usec, c.micros);
  const timespec ts = Posix::TimeSpec(c.seconds);
  EXPECT_EQ(ts.tv_sec, c.wholeSeconds);
  EXPECT_EQ(ts.tv_nsec, c.nanos);
}

// Negative values round down and the rest is added back: -1.25 becomes -2 s plus 0.75 s, so 750000
// µs. Past the top the fraction is the largest one too, past the bottom it is 0, so both ends are
// the furthest values a record can hold.
INSTANTIATE_TEST_SUITE_P(
    Values, TimeRecordConversion,
    ::testing::Values(TimeCase{1.25, 1, 250000, 250000000}, TimeCase{2.5, 2, 500000, 500000000},
                      TimeCase{0.0, 0, 0, 0}, TimeCase{-0.5, -1, 500000, 500000000},
                      TimeCase{-1.25, -2, 750000, 750000000}, TimeCase{-3.0, -3, 0, 0},
                      TimeCase{std::nan(""), 0, 0, 0}, TimeCase{1e300, kMax, 999999, 999999999},
                      TimeCase{HUGE_VAL, kMax, 999999, 999999999}, TimeCase{-1e300, kMin, 0, 0},
                      TimeCase{-HUGE_VAL, kMin, 0, 0}));

TEST(TimeRecordTest, RecordsConvertBackToSeconds) {
  EXPECT_DOUBLE_EQ(Posix::TimeVal(timeval{3, 250000}).Seconds(), 3.25);
  // The fraction counts upwards from the whole seconds: -2 + 0.75 = -1.25.
  EXPECT_DOUBLE_EQ(Posix::TimeSpec(timespec{-2, 750000000}).Seconds(), -1.25);
  EXPECT_DOUBLE_EQ(Posix::TimeVal(-1.25).Seconds(), -1.25);
  EXPECT_DOUBLE_EQ(Posix::TimeSpec(12.5).Seconds(), 12.5);
}

}  // namespace
}  // namespace systemtest
}  // namespace qkfoundation
