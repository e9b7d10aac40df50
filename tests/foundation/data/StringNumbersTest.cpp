/*
 * Checks the two ways of reading numbers from a string. IntValue, LongValue and DoubleValue read a
 * leading number and give 0 when there is none, while ScanInt, ScanLong and ScanDouble throw a
 * system error naming the C function that failed.
 */
#include <cerrno>
#include <climits>
#include <string>

#include "StringTestSupport.h"
#include "system/QKSysError.h"

namespace qkfoundation {
namespace stringtest {
namespace {

class StringNumbers : public PoolTest {};

TEST_F(StringNumbers, ReadersTable) {
  struct Case {
    std::u16string text;
    int intValue;
    long long longValue;
    double doubleValue;
  } cases[] = {
      {u"12abc", 12, 12, 12.0},
      {u"  -42", -42, -42, -42.0},
      {u"+7", 7, 7, 7.0},
      {u"abc", 0, 0, 0.0},
      {u"", 0, 0, 0.0},
      {u"2.75", 2, 2, 2.75},
      {u"5000000000", static_cast<int>(5000000000LL % (1LL << 32)), 5000000000LL, 5e9},
      // Reading stops at the first unit above 127.
      {u"12\u00E934", 12, 12, 12.0},
      // Only the first 31 units are looked at.
      {std::u16string(31, u' ') + u"9", 0, 0, 0.0},
      {std::u16string(30, u' ') + u"98", 9, 9, 9.0},
  };
  for (const Case &c : cases) {
    // Narrows each unit to a char, which is good enough for a trace label.
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    data::IQKString *s = Str(c.text);
    EXPECT_EQ(s->IntValue(), c.intValue);
    EXPECT_EQ(s->LongValue(), c.longValue);
    EXPECT_DOUBLE_EQ(s->DoubleValue(), c.doubleValue);
  }
}

// Base 0 takes the base from the prefix, so 0x1F is read as hex. In base 8, -777 is -(7 * 64 + 7 *
// 8 + 7) = -511. Text after the number is ignored, as in "12abc" and "1e3x".
TEST_F(StringNumbers, ScannersTakeABase) {
  EXPECT_EQ(Str(u"12abc")->ScanInt(10), 12);
  EXPECT_EQ(Str(u"ff")->ScanInt(16), 255);
  EXPECT_EQ(Str(u"0x1F")->ScanInt(0), 31);
  EXPECT_EQ(Str(u"-777")->ScanLong(8), -511);
  EXPECT_EQ(Str(u"123456789012")->ScanLong(10), 123456789012LL);
  EXPECT_DOUBLE_EQ(Str(u"1e3x")->ScanDouble(), 1000.0);
}

TEST_F(StringNumbers, ScannersWithoutANumberThrowTheSystemErrorOfTheReader) {
  struct Case {
    std::u16string text;
    const char *reader;
  } cases[] = {{u"abc", "strtol"}, {u"", "strtoll"}, {u"x1", "strtod"}, {u"9", "strtol"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.reader);
    data::IQKString *s = Str(c.text);
    try {
      // The reader name selects the scanner. "strtol" appears twice in the table, so the text "9"
      // marks the row whose number is fine but whose base is not: strtol takes 0 or 2 to 36.
      if (std::string(c.reader) == "strtod") {
        s->ScanDouble();
      } else if (std::string(c.reader) == "strtoll") {
        s->ScanLong(10);
      } else if (c.text == u"9") {
        s->ScanInt(1);  // an invalid base
      } else {
        s->ScanInt(10);
      }
      ADD_FAILURE() << "no exception";
    } catch (system::QKSysError &e) {
      // glibc leaves errno at 0 when nothing is converted.
      EXPECT_EQ(e.Code(), EINVAL);
      // The message must name the C function, which tells the int, long and double scanners apart.
      EXPECT_NE(std::string(e.What()->UTF8String()).find(c.reader), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace stringtest
}  // namespace qkfoundation
