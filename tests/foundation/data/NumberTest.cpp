/*
 * Checks how numbers are cached, converted, compared, hashed and printed, and that booleans and
 * the null object are shared single objects. The cases hold functions rather than numbers, so each
 * test makes its own objects and can compare identity as well as value. Integers and doubles share
 * one notion of equality, which ties the equality table to the pinned hashes: values that compare
 * equal across the two kinds must hash alike. The values cluster around the limits of 32 and 64
 * bits, where conversions change behaviour.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>

#include "ValueTestSupport.h"
#include "data/IQKBool.h"
#include "data/IQKNull.h"
#include "data/IQKNumber.h"

namespace qkfoundation {
namespace valuetest {
namespace {

using data::IQKNumber;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// The first positive value whose low 32 bits are all zero, so narrowing it to an int gives 0.
constexpr long long k2To32 = 1LL << 32;

// One number with all the answers it has to give. A case with the is64Bit flag set has an int
// value that may differ from its long value.
struct NumberCase {
  const char *name;
  std::function<IQKNumber *()> make;
  bool cached;  // every call returns the same immortal object
  bool isFloat;
  bool is64Bit;
  int intValue;
  long long longValue;
  const char *described;
};

class NumberValueTest : public PoolTest, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(NumberValueTest, HasTheValuesOfItsKind) {
  const NumberCase &c = GetParam();
  IQKNumber *number = c.make();
  IQKNumber *again = c.make();
  // Two calls of the same factory yield one object for a cached number and two separate objects
  // otherwise.
  EXPECT_EQ(number == again, c.cached);
  // A shared number reports the fixed count 666 however many references exist; a fresh one has
  // just the pool's reference.
  EXPECT_EQ(number->RetainCount(), c.cached ? 666 : 1);
  EXPECT_EQ(number->IsFloat(), c.isFloat);
  EXPECT_EQ(number->Is64Bit(), c.is64Bit);
  EXPECT_EQ(number->IntValue(), c.intValue);
  EXPECT_EQ(number->LongValue(), c.longValue);
  EXPECT_EQ(Described(number), c.described);
}

// The cache runs from -1 to 9, so -2 and 10 are its outer neighbours. An integer narrows to its
// low 32 bits: 2^31 becomes INT32_MIN. A double drops its fraction and is clamped instead: 3e9
// gives INT_MAX, and 2^63, one more than LLONG_MAX, gives LLONG_MAX; NaN gives 0. Both zeros as
// doubles become the cached integer 0, which is why they are not floating and print without a
// sign.
INSTANTIATE_TEST_SUITE_P(
    Numbers, NumberValueTest,
    ::testing::Values(
        NumberCase{"Int5", [] { return IQKNumber::Int(5); }, true, false, false, 5, 5, "5"},
        NumberCase{"IntMinus1", [] { return IQKNumber::Int(-1); }, true, false, false, -1, -1,
                   "-1"},
        NumberCase{"Int9", [] { return IQKNumber::Int(9); }, true, false, false, 9, 9, "9"},
        NumberCase{"Int10", [] { return IQKNumber::Int(10); }, false, false, false, 10, 10, "10"},
        NumberCase{"IntMinus2", [] { return IQKNumber::Int(-2); }, false, false, false, -2, -2,
                   "-2"},
        NumberCase{"Long2To32", [] { return IQKNumber::Long(k2To32); }, false, false, true, 0,
                   k2To32, "4294967296"},
        NumberCase{"LongInt32Max", [] { return IQKNumber::Long(INT32_MAX); }, false, false, false,
                   INT32_MAX, INT32_MAX, "2147483647"},
        NumberCase{"LongInt32MaxPlus1", [] { return IQKNumber::Long(INT32_MAX + 1LL); }, false,
                   false, true, INT32_MIN, INT32_MAX + 1LL, "2147483648"},
        NumberCase{"LongInt32Min", [] { return IQKNumber::Long(INT32_MIN); }, false, false, false,
                   INT32_MIN, INT32_MIN, "-2147483648"},
        NumberCase{"LongInt64Min", [] { return IQKNumber::Long(LLONG_MIN); }, false, false, true, 0,
                   LLONG_MIN, "-9223372036854775808"},
        NumberCase{"LongCached", [] { return IQKNumber::Long(7); }, true, false, false, 7, 7, "7"},
        NumberCase{"DoubleZero", [] { return IQKNumber::Double(0.0); }, true, false, false, 0, 0,
                   "0"},
        NumberCase{"DoubleMinusZero", [] { return IQKNumber::Double(-0.0); }, true, false, false, 0,
                   0, "0"},
        NumberCase{"Double2Point5", [] { return IQKNumber::Double(2.5); }, false, true, true, 2, 2,
                   "2.500000"},
        NumberCase{"DoubleMinus2Point5", [] { return IQKNumber::Double(-2.5); }, false, true, true,
                   -2, -2, "-2.500000"},
        NumberCase{"DoubleNaN", [] { return IQKNumber::Double(kNaN); }, false, true, true, 0, 0,
                   "nan"},
        NumberCase{"DoubleInf", [] { return IQKNumber::Double(kInf); }, false, true, true, INT_MAX,
                   LLONG_MAX, "inf"},
        NumberCase{"DoubleMinusInf", [] { return IQKNumber::Double(-kInf); }, false, true, true,
                   INT_MIN, LLONG_MIN, "-inf"},
        NumberCase{"Double3e9", [] { return IQKNumber::Double(3e9); }, false, true, true, INT_MAX,
                   3000000000LL, "3000000000.000000"},
        NumberCase{"DoubleMinus3e9", [] { return IQKNumber::Double(-3e9); }, false, true, true,
                   INT_MIN, -3000000000LL, "-3000000000.000000"},
        NumberCase{"Double2To63", [] { return IQKNumber::Double(0x1p63); }, false, true, true,
                   INT_MAX, LLONG_MAX, "9223372036854775808.000000"},
        NumberCase{"DoubleMinus2To63", [] { return IQKNumber::Double(-0x1p63); }, false, true, true,
                   INT_MIN, LLONG_MIN, "-9223372036854775808.000000"}),
    [](const ::testing::TestParamInfo<NumberCase> &info) { return info.param.name; });

// Two values and whether they count as equal. The factories return the base type, so a number can
// be paired with a boolean or the null object.
struct PairCase {
  const char *name;
  std::function<IQKType *()> a;
  std::function<IQKType *()> b;
  bool equal;
};

class NumberEqualityTest : public PoolTest, public ::testing::WithParamInterface<PairCase> {};

// Equality is symmetric, and numbers that are equal hash alike.
TEST_P(NumberEqualityTest, EqualNumbersHashAlike) {
  const PairCase &c = GetParam();
  IQKType *a = c.a();
  IQKType *b = c.b();
  EXPECT_EQ(a->Equals(b), c.equal);
  // Both directions are tested because the two operands may be of different kinds, each with its
  // own comparison to make.
  EXPECT_EQ(b->Equals(a), c.equal);
  // Unequal values may share a hash, as NaN and minus infinity both have 0, so nothing is demanded
  // of them.
  if (c.equal) {
    EXPECT_EQ(a->Hash(), b->Hash());
  }
}

IQKType *Long(long long v) {
  return IQKNumber::Long(v);
}
IQKType *Dbl(double d) {
  return IQKNumber::Double(d);
}

// An integer meets a double as a double: 2^53 + 1 cannot be represented and rounds to 2^53, and
// LLONG_MAX rounds to 2^63, so both pairs are equal. Two integers are compared exactly, so 2^32
// and 2^32 + 1 differ. NaN equals NaN here, unlike with the == operator; otherwise a NaN key could
// not be found again. The number 1 and the boolean true differ by type.
INSTANTIATE_TEST_SUITE_P(
    Pairs, NumberEqualityTest,
    ::testing::Values(
        PairCase{"Int3Double3", [] { return Long(3); }, [] { return Dbl(3.0); }, true},
        PairCase{"Int3Long3", [] { return IQKNumber::Int(3); }, [] { return Long(3); }, true},
        PairCase{"Int300Long300", [] { return IQKNumber::Int(300); }, [] { return Long(300); },
                 true},
        PairCase{"Int3Double3Point5", [] { return Long(3); }, [] { return Dbl(3.5); }, false},
        PairCase{"NaNNaN", [] { return Dbl(kNaN); }, [] { return Dbl(kNaN); }, true},
        PairCase{"NaNZero", [] { return Dbl(kNaN); }, [] { return Long(0); }, false},
        PairCase{"InfInf", [] { return Dbl(kInf); }, [] { return Dbl(kInf); }, true},
        PairCase{"Int2To32Double", [] { return Long(k2To32); }, [] { return Dbl(0x1p32); }, true},
        PairCase{"Int2To32Minus1Double", [] { return Long(k2To32 - 1); },
                 [] { return Dbl(4294967295.0); }, true},
        PairCase{"Int2To32Plus1Double", [] { return Long(k2To32 + 1); },
                 [] { return Dbl(4294967297.0); }, true},
        PairCase{"IntMinus2To32Double", [] { return Long(-k2To32); }, [] { return Dbl(-0x1p32); },
                 true},
        PairCase{"Int2To32Int2To32Plus1", [] { return Long(k2To32); },
                 [] { return Long(k2To32 + 1); }, false},
        PairCase{"Int2To53Plus1RoundsToDouble", [] { return Long((1LL << 53) + 1); },
                 [] { return Dbl(0x1p53); }, true},
        PairCase{"IntInt64MaxDouble2To63", [] { return Long(LLONG_MAX); },
                 [] { return Dbl(0x1p63); }, true},
        PairCase{"IntInt64MinDouble", [] { return Long(LLONG_MIN); }, [] { return Dbl(-0x1p63); },
                 true},
        PairCase{"Double2Point5Twice", [] { return Dbl(2.5); }, [] { return Dbl(2.5); }, true},
        PairCase{"IntOneBoolTrue", [] { return Long(1); }, [] { return data::IQKBool::True(); },
                 false},
        PairCase{"IntZeroNull", [] { return Long(0); }, [] { return data::IQKNull::Null(); },
                 false}),
    [](const ::testing::TestParamInfo<PairCase> &info) { return info.param.name; });

class NumberTest : public PoolTest {};

TEST_F(NumberTest, HashesArePinned) {
  EXPECT_EQ(IQKNumber::Int(3)->Hash(), 3u);
  // The sign does not enter the hash: -1 gives 1, -7.0 gives 7, and INT32_MIN gives its magnitude
  // 0x80000000.
  EXPECT_EQ(IQKNumber::Int(-1)->Hash(), 1u);
  EXPECT_EQ(IQKNumber::Long(INT32_MIN)->Hash(), 0x80000000u);
  // 5000000000 - 4294967296 = 705032704.
  EXPECT_EQ(IQKNumber::Long(5000000000LL)->Hash(), 705032704u);  // low 32 bits
  // A whole double has to hash like the integer it equals, here 3.
  EXPECT_EQ(IQKNumber::Double(3.0)->Hash(), 3u);
  EXPECT_EQ(IQKNumber::Double(-7.0)->Hash(), 7u);
  // 2 + trunc(0.5 * (2^32 - 1))
  EXPECT_EQ(IQKNumber::Double(2.5)->Hash(), 2147483649u);
  // NaN and the infinities have no whole part to hash, so they get a fixed 0.
  EXPECT_EQ(IQKNumber::Double(kNaN)->Hash(), 0u);
  EXPECT_EQ(IQKNumber::Double(-kInf)->Hash(), 0u);
}

TEST_F(NumberTest, ZeroIsTheCachedInteger) {
  EXPECT_EQ(IQKNumber::Zero(), IQKNumber::Int(0));
  // Negative zero takes the same path as zero, so no separate object with a sign comes into being.
  EXPECT_EQ(IQKNumber::CreateDouble(-0.0).Get(), IQKNumber::Zero());
  EXPECT_FALSE(IQKNumber::Zero()->IsFloat());
}

TEST_F(NumberTest, CreateFormsAreOwned) {
  base::QKRef<IQKNumber> big = IQKNumber::CreateLong(1LL << 40);
  // The holder has the only reference, and the pool check below confirms that no release is
  // pending elsewhere.
  EXPECT_EQ(big->RetainCount(), 1);
  EXPECT_FALSE(base::IQKAutoReleasePool::Contains(big));
  base::QKRef<IQKNumber> small = IQKNumber::CreateInt(4);
  // The Create form also serves small values from the cache, so owning the result does not mean
  // having a private object.
  EXPECT_EQ(small.Get(), IQKNumber::Int(4));
  base::QKRef<IQKNumber> real = IQKNumber::CreateDouble(0.25);
  EXPECT_TRUE(real->IsFloat());
  EXPECT_EQ(real->RetainCount(), 1);
}

// Gives the C library's text as the reference. 512 characters hold any double printed this way, as
// the longest, the negative limit, takes 317.
std::string Printed(double d) {
  char text[512];
  std::snprintf(text, sizeof text, "%f", d);
  return text;
}

TEST_F(NumberTest, ToStringPrintsWholeTexts) {
  EXPECT_STREQ(IQKNumber::ToString(42)->UTF8String(), "42");
  EXPECT_STREQ(IQKNumber::ToString(INT_MIN)->UTF8String(), "-2147483648");
  EXPECT_STREQ(IQKNumber::ToString(LLONG_MIN)->UTF8String(), "-9223372036854775808");
  EXPECT_STREQ(IQKNumber::ToString(2.5)->UTF8String(), "2.500000");
  EXPECT_STREQ(IQKNumber::ToString(kNaN)->UTF8String(), "nan");
  // Longer than the 31 characters of a small buffer.
  EXPECT_EQ(IQKNumber::ToString(1e300)->UTF8String(), Printed(1e300));
  // The sign, 309 digits, the point and 6 decimals add up to 317, so nothing was cut off.
  EXPECT_EQ(IQKNumber::ToString(-1.7976931348623157e308)->Length(), 317);
}

TEST_F(NumberTest, BooleansAndNullAreImmortalSingletons) {
  // Pointers are compared here, not values: each call has to return the one shared object.
  EXPECT_EQ(data::IQKBool::Bool(true), data::IQKBool::True());
  EXPECT_EQ(data::IQKBool::Bool(false), data::IQKBool::False());
  EXPECT_NE(data::IQKBool::True(), data::IQKBool::False());
  EXPECT_TRUE(data::IQKBool::True()->BoolValue());
  EXPECT_FALSE(data::IQKBool::False()->BoolValue());
  EXPECT_EQ(Described(data::IQKBool::True()), "true");
  EXPECT_EQ(Described(data::IQKBool::False()), "false");
  EXPECT_EQ(Described(data::IQKNull::Null()), "null");
  EXPECT_EQ(data::IQKNull::Null(), data::IQKNull::Null());
  EXPECT_EQ(data::IQKBool::True()->RetainCount(), 666);
  EXPECT_EQ(data::IQKNull::Null()->RetainCount(), 666);
  EXPECT_FALSE(data::IQKBool::True()->Equals(data::IQKBool::False()));
}

}  // namespace
}  // namespace valuetest
}  // namespace qkfoundation
