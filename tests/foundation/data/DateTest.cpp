#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>

#include "SystemTestSupport.h"
#include "base/QKExceptions.h"
#include "data/IQKDate.h"
#include "data/IQKString.h"

namespace qkfoundation {
namespace systemtest {
namespace {

using data::IQKDate;

// Descriptions are local time: the tests pin the zone to UTC.
class DateTest : public PoolTest {
 protected:
  void SetUp() override {
    PoolTest::SetUp();
    const char *zone = std::getenv("TZ");
    hadZone_ = zone != nullptr;
    if (hadZone_) savedZone_ = zone;
    setenv("TZ", "UTC0", 1);
    tzset();
  }
  void TearDown() override {
    if (hadZone_) {
      setenv("TZ", savedZone_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
    PoolTest::TearDown();
  }
  static std::string Described(double seconds) {
    return IQKDate::Date(seconds)->ToString()->UTF8String();
  }

 private:
  bool hadZone_ = false;
  std::string savedZone_;
};

struct MillisCase {
  double seconds;
  int64_t millis;
};

class DateMillis : public PoolTest, public ::testing::WithParamInterface<MillisCase> {};

// To the nearest millisecond, halves away from zero; saturated, NaN 0.
TEST_P(DateMillis, RoundsHalvesAwayFromZero) {
  EXPECT_EQ(IQKDate::Create(GetParam().seconds)->GetMillis(), GetParam().millis);
}

INSTANTIATE_TEST_SUITE_P(Values, DateMillis,
                         ::testing::Values(MillisCase{0.0625, 63}, MillisCase{-0.0625, -63},
                                           MillisCase{0.0004, 0}, MillisCase{-0.0004, 0},
                                           MillisCase{12.3456, 12346}, MillisCase{std::nan(""), 0},
                                           MillisCase{1e300, std::numeric_limits<int64_t>::max()},
                                           MillisCase{-1e300,
                                                      std::numeric_limits<int64_t>::min()}));

TEST_F(DateTest, EqualityAndHash) {
  IQKDate *a = IQKDate::Date(10.25);
  IQKDate *b = IQKDate::Date(10.25);
  IQKDate *c = IQKDate::Date(10.75);
  EXPECT_TRUE(a->Equals(a));
  EXPECT_TRUE(a->Equals(b));
  EXPECT_EQ(a->Hash(), 10u);
  EXPECT_EQ(c->Hash(), 10u);
  EXPECT_FALSE(a->Equals(c));
  EXPECT_FALSE(a->Equals(nullptr));
  EXPECT_FALSE(a->Equals(data::IQKString::UTF8String("10.25")));
  EXPECT_EQ(IQKDate::Date(-1.5)->Hash(), 0xFFFFFFFFu);
  EXPECT_EQ(IQKDate::Date(std::nan(""))->Hash(), 0u);
  EXPECT_EQ(IQKDate::Date(1e300)->Hash(), 0xFFFFFFFFu);
}

TEST_F(DateTest, AfterAndBefore) {
  IQKDate *early = IQKDate::Date(1.0);
  IQKDate *late = IQKDate::Date(2.0);
  EXPECT_TRUE(late->After(early));
  EXPECT_TRUE(early->Before(late));
  EXPECT_FALSE(early->After(IQKDate::Date(1.0)));
  EXPECT_FALSE(early->Before(IQKDate::Date(1.0)));
  EXPECT_THROW(early->After(nullptr), base::QKNullPtr);
  EXPECT_THROW(early->Before(nullptr), base::QKNullPtr);
}

// ctime_r's text without its line feed, for the years it handles and for
// those it refuses (10000 on) or writes shorter (before 1000).
TEST_F(DateTest, DescribesTheLocalTimeText) {
  EXPECT_EQ(Described(0.0), "Thu Jan  1 00:00:00 1970");
  EXPECT_EQ(Described(0.75), "Thu Jan  1 00:00:00 1970");
  EXPECT_EQ(Described(253402214400.0), "Fri Dec 31 00:00:00 9999");
  EXPECT_EQ(Described(253402300800.0), "Sat Jan  1 00:00:00 10000");
  EXPECT_EQ(Described(-30610310400.0), "Tue Dec 31 00:00:00 999");
  EXPECT_EQ(Described(std::nan("")), "Thu Jan  1 00:00:00 1970");
  // Beyond any broken-down time: the whole seconds, saturated.
  EXPECT_EQ(Described(1e300), "9223372036854775807");
  EXPECT_EQ(Described(-1e300), "-9223372036854775808");
}

TEST_F(DateTest, FactoriesAndTheClock) {
  base::QKRef<IQKDate> owned = IQKDate::Create(5.5);
  EXPECT_EQ(owned->RetainCount(), 1);
  EXPECT_EQ(owned->GetTime(), 5.5);
  EXPECT_EQ(std::string(owned->ClassName()->UTF8String()), "qkfoundation::data::Date");
  // std::time may read a coarse clock that lags the precise one by a tick,
  // also across a second boundary, so the bounds allow one second each way.
  double before = static_cast<double>(std::time(nullptr));
  double now = IQKDate::Date()->GetTime();
  double after = static_cast<double>(std::time(nullptr));
  EXPECT_GE(now, before - 1.0);
  EXPECT_LT(now, after + 2.0);
  EXPECT_GE(IQKDate::Now(), now);
}

}  // namespace
}  // namespace systemtest
}  // namespace qkfoundation
