/*
 * Pins the serialized form of values byte for byte, in both directions. Each table row holds a
 * factory and the expected hex: a 32-bit word for the kind comes first, then big-endian contents,
 * with strings and data preceded by their byte count and padded with zeros to a multiple of four.
 * The main test writes the fresh value and compares bytes, then reads the table's bytes back and
 * compares values. The remaining tests cover what a round trip can't show: signed zeros, exact NaN
 * patterns, input that the writer does not produce, and repeated map keys.
 */
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>

#include "SerializerTestSupport.h"
#include "data/Double.h"
#include "data/IQKMutableList.h"

namespace kestro_test {
namespace {

using namespace qkfoundation::data;
using qkfoundation::IQKType;
using qkfoundation::base::QKAdopt;

// Copying the bytes avoids the aliasing rules that a pointer cast would break, and no arithmetic
// touches the value on the way.
double FromBits(uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Comparing these bits tells NaNs with different payloads apart, which == on doubles can't do, as
// a NaN is unequal even to itself.
uint64_t Bits(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// `make` is a function and not a finished value because the table is set up before main, while the
// objects should be made when the test runs. Dates are rows worth tracing: 1.5 s is 1500 ms, or
// 0x5DC, and -2.0 s is -2000 ms, whose two's complement ends in FFFFF830.
struct Golden {
  const char *name;
  std::function<IQKType *()> make;
  const char *hex;
};

// Every value written gives these bytes, and these bytes read back as an
// equal value of the same kind.
const Golden kGolden[] = {
    {"null", [] { return IQKNull::Null(); }, "00000000"},
    {"int 300", [] { return IQKNumber::Int(300); }, "00000001 0000012C"},
    {"int -2", [] { return IQKNumber::Int(-2); }, "00000001 FFFFFFFE"},
    {"long 5 fits in 32 bits", [] { return IQKNumber::Long(5); }, "00000001 00000005"},
    {"long 2^32", [] { return IQKNumber::Long(1LL << 32); }, "00000008 00000001 00000000"},
    {"long min", [] { return IQKNumber::Long(INT64_MIN); }, "00000008 80000000 00000000"},
    {"true", [] { return IQKBool::True(); }, "00000002 00000001"},
    {"false", [] { return IQKBool::False(); }, "00000002 00000000"},
    {"double 1.0", [] { return IQKNumber::Double(1.0); }, "00000003 3FF00000 00000000"},
    {"double -1.5", [] { return IQKNumber::Double(-1.5); }, "00000003 BFF80000 00000000"},
    {"double max", [] { return IQKNumber::Double(DBL_MAX); }, "00000003 7FEFFFFF FFFFFFFF"},
    {"smallest subnormal", [] { return IQKNumber::Double(FromBits(1)); },
     "00000003 00000000 00000001"},
    {"negative subnormal", [] { return IQKNumber::Double(-FromBits(0x000FFFFFFFFFFFFF)); },
     "00000003 800FFFFF FFFFFFFF"},
    {"infinity", [] { return IQKNumber::Double(HUGE_VAL); }, "00000003 7FF00000 00000000"},
    {"minus infinity", [] { return IQKNumber::Double(-HUGE_VAL); }, "00000003 FFF00000 00000000"},
    {"NaN", [] { return IQKNumber::Double(FromBits(0x7FF8000000000000)); },
     "00000003 7FF80000 00000000"},
    {"empty string", [] { return IQKString::String(); }, "00000004 00000000"},
    {"abc", [] { return Str("abc"); }, "00000004 00000003 61626300"},
    {"abcd needs no padding", [] { return Str("abcd"); }, "00000004 00000004 61626364"},
    {"two-byte character", [] { return Str("\xC3\xA9"); }, "00000004 00000002 C3A90000"},
    {"unpaired surrogate",
     [] {
       // A high surrogate with no partner is written as its own three-byte sequence, ED A0 80,
       // instead of being replaced or refused. The count is therefore 3, with one byte of padding.
       const unsigned short units[] = {0xD800};
       return IQKString::String(units, 1);
     },
     "00000004 00000003 EDA08000"},
    {"surrogate pair",
     [] {
       // The pair joins to one code point: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. That takes
       // four bytes in UTF-8, not two sequences of three.
       const unsigned short units[] = {0xD83D, 0xDE00};
       return IQKString::String(units, 2);
     },
     "00000004 00000004 F09F9880"},
    {"data of 5 bytes", [] { return IQKData::Data("\x01\x02\x03\x04\x05", 5); },
     "00000005 00000005 01020304 05000000"},
    {"empty data", [] { return IQKData::Data(nullptr, 0); }, "00000005 00000000"},
    {"empty list", [] { return IQKMutableList::List(0); }, "00000006 00000000"},
    {"list of null", [] { return IQKList::ListWithArgs(IQKNull::Null(), kEnd); },
     "00000006 00000001 00000000"},
    {"list of int and string",
     [] { return IQKList::ListWithArgs(IQKNumber::Int(1), Str("a"), kEnd); },
     "00000006 00000002 00000001 00000001 00000004 00000001 61000000"},
    {"nested list",
     [] { return IQKList::ListWithArgs(IQKList::ListWithArgs(kEnd), IQKBool::True(), kEnd); },
     "00000006 00000002 00000006 00000000 00000002 00000001"},
    {"map of one entry", [] { return IQKMap::MapWithArgs(Str("a"), IQKBool::True(), kEnd); },
     "00000007 00000001 00000004 00000001 61000000 00000002 00000001"},
    {"empty map", [] { return IQKMap::MapWithArgs(kEnd, kEnd); }, "00000007 00000000"},
    {"date 1.5 s", [] { return IQKDate::Date(1.5); }, "00000009 00000000 000005DC"},
    {"date before the epoch", [] { return IQKDate::Date(-2.0); }, "00000009 FFFFFFFF FFFFF830"},
};

TEST_F(SerializerTest, GoldenBytesBothWays) {
  for (const Golden &golden : kGolden) {
    SCOPED_TRACE(golden.name);
    IQKType *value = golden.make();
    const MemoryChannel::Bytes bytes = FromHex(golden.hex);
    // Both sides go through ToHex, so the spacing in the table does not matter and a mismatch is
    // printed legibly.
    EXPECT_EQ(ToHex(Write(value)), ToHex(bytes));

    // Reading starts from the table's bytes, not from the output of Write, so matching mistakes in
    // writer and reader can't cancel out.
    IQKType *read = Read(bytes);
    ASSERT_NE(read, nullptr);
    // Equality alone need not prove that the type survived, so the kind is compared separately.
    EXPECT_EQ(Kind(read), Kind(value));
    EXPECT_TRUE(value->Equals(read)) << Text(read->ToString());
    // Bytes left over would be taken for the start of the next value in a longer stream.
    EXPECT_EQ(channel_->Unread(), 0u);
  }
}

TEST_F(SerializerTest, ZeroOfEitherSignIsEightZeroBytesAndReadsAsIntegerZero) {
  // The factories turn a zero double into the integer zero; a double object
  // can still hold one.
  for (double zero : {0.0, -0.0}) {
    auto number = QKAdopt(new Double(zero));
    // The pattern of -0.0 would start with 80000000; the writer drops the sign, so both zeros give
    // the same bytes.
    EXPECT_EQ(ToHex(Write(number)), "00000003 00000000 00000000");
  }
  // The comparison is by pointer: reading must give the shared integer zero itself, not merely an
  // equal number.
  EXPECT_EQ(Read(FromHex("00000003 00000000 00000000")), IQKNumber::Zero());
  // The negative-zero pattern that another writer might send is zero too.
  IQKType *negativeZero = Read(FromHex("00000003 80000000 00000000"));
  EXPECT_TRUE(IQKNumber::Zero()->Equals(negativeZero));
}

TEST_F(SerializerTest, DoublesKeepTheirBitPattern) {
  const uint64_t patterns[] = {
      0x0000000000000001,  // smallest subnormal
      0x000FFFFFFFFFFFFF,  // largest subnormal
      0x8000000000000001,  // negative subnormal
      0x0010000000000000,  // smallest normal
      0x7FF0000000000000,  // infinity
      0xFFF0000000000000,  // minus infinity
      0x7FF8000000000000,  // quiet NaN
      0x7FF80000DEADBEEF,  // NaN with a payload
      0xFFF8000000000001,  // negative NaN
      0x3FB999999999999A,  // 0.1
  };
  for (uint64_t bits : patterns) {
    SCOPED_TRACE(testing::Message() << std::hex << bits);
    Write(IQKNumber::Double(FromBits(bits)));
    // The value is read back from the very bytes that Write has just put into the channel, so the
    // channel must go back to the start first.
    channel_->Rewind();
    auto *number = dynamic_cast<IQKNumber *>(serializer_->Deserialize());
    ASSERT_NE(number, nullptr);
    // The smallest patterns lie so close to zero that a careless test for zero would turn them
    // into the integer.
    EXPECT_TRUE(number->IsFloat());
    EXPECT_EQ(Bits(number->DoubleValue()), bits);
  }
}

TEST_F(SerializerTest, ReadingToleratesWhatWritingNeverSends) {
  // Any non-zero bool word is true.
  EXPECT_EQ(Read(FromHex("00000002 00000007")), IQKBool::True());
  // Padding is ignored whatever it holds.
  EXPECT_EQ(Text(dynamic_cast<IQKString *>(Read(FromHex("00000004 00000001 61FFFFFF")))), "a");
  // The count is 1, so 07 is the data and AB CD EF is padding to be skipped, though it isn't zero.
  auto *data = dynamic_cast<IQKData *>(Read(FromHex("00000005 00000001 07ABCDEF")));
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(data->Length(), 1u);
  EXPECT_EQ(data->BytePtr()[0], 7);
  // A date keeps its millisecond.
  auto *date = dynamic_cast<IQKDate *>(Read(FromHex("00000009 00000000 00003039")));
  ASSERT_NE(date, nullptr);
  // 0x3039 is 12345 milliseconds, so the fraction has to survive the conversion to seconds.
  EXPECT_DOUBLE_EQ(date->GetTime(), 12.345);
}

TEST_F(SerializerTest, RepeatedMapKeyKeepsTheFirstValue) {
  // The count word says two entries, but both have the key "k" (6B), with the values 1 and 2.
  auto *map = dynamic_cast<IQKMap *>(
      Read(FromHex("00000007 00000002 00000004 00000001 6B000000 00000001 00000001"
                   "                  00000004 00000001 6B000000 00000001 00000002")));
  ASSERT_NE(map, nullptr);
  // The second entry is read and dropped: the map ends with one entry, still holding 1.
  EXPECT_EQ(map->Count(), 1);
  EXPECT_TRUE(IQKNumber::Int(1)->Equals(map->Get(Str("k"))));
}

}  // namespace
}  // namespace kestro_test
