#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <functional>
#include <string>

#include "FormatTestSupport.h"
#include "__posix__/QKStr_np.h"
#include "base/QKExceptions.h"
#include "data/QKStringLiteral.h"
#include "impl/UTF16Builder.h"

using qkfoundation::IQKType;
using qkfoundation::base::QKIllegalArgument;
using qkfoundation::base::QKNullPtr;
using qkfoundation::data::IQKString;

namespace formattest {

// An object whose class is not the first base: "%@" and "%&" must see the
// whole object through the IQKType* they are given.
struct Listener {
  virtual ~Listener() = default;
  int tag = 7;
};
class MultiBase : public Listener, public IQKType {};

std::string Printed(const char *format, double value) {
  const int length = std::snprintf(nullptr, 0, format, value);
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(text.data(), text.size(), format, value);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

struct FormatCase {
  const char *name;
  std::function<IQKString *()> format;
  std::u16string expected;
};

#define FMT(...) [] { return IQKString::Format(__VA_ARGS__); }

class FormatterTest : public PoolTest {};

TEST_F(FormatterTest, ConversionTable) {
  static const unsigned short wide[] = {'h', 0xE9, 0};
  static int untouched;
  untouched = 7;
  const FormatCase cases[] = {
      {"literal text", FMT("plain text"), u"plain text"},
      {"doubled percent", FMT("100%%"), u"100%"},
      {"trailing percent dropped", FMT("abc%"), u"abc"},
      {"s width", FMT("%5s", "ab"), u"   ab"},
      {"s left aligned", FMT("%-5s|", "ab"), u"ab   |"},
      {"s precision cuts", FMT("%.1s", "ab"), u"a"},
      {"s precision stops at NUL", FMT("%.5s", "ab"), u"ab"},
      {"s width 20 blank runs", FMT("%20s", "x"), std::u16string(19, u' ') + u"x"},
      {"s null", FMT("%10s", static_cast<const char *>(nullptr)), u"(null)"},
      {"S units with width", FMT("%4S", wide), u"  h\u00e9"},
      {"S null", FMT("%S", static_cast<const unsigned short *>(nullptr)), u"(null)"},
      {"@ string", FMT("<%@>", static_cast<IQKType *>(QK_LITERAL("text"))), u"<text>"},
      {"@ null", FMT("%5@", static_cast<IQKType *>(nullptr)), u"(null)"},
      {"& UTF16String", FMT("%&", static_cast<IQKType *>(Str(u"x"))),
       u"qkfoundation::data::UTF16String"},
      {"& null", FMT("%&", static_cast<IQKType *>(nullptr)), u"(null)"},
      {"p null", FMT("%p", static_cast<void *>(nullptr)), u"(null)"},
      {"p", FMT("%p", reinterpret_cast<void *>(0x1234)), u"0x1234"},
      {"alternate p", FMT("%#p", reinterpret_cast<void *>(0xab)), u"0xab"},
      {"d zero fill", FMT("%05d", 42), u"00042"},
      {"d negative", FMT("%d", -1), u"-1"},
      {"d flags", FMT("%+d|% d", 5, 5), u"+5| 5"},
      {"ld 64-bit", FMT("%ld", 5000000000L), u"5000000000"},
      {"lld 64-bit", FMT("%lld", 5000000000LL), u"5000000000"},
      {"hd", FMT("%hd", 12), u"12"},
      {"i o u", FMT("%i %o %u", 9, 8, 3000000000u), u"9 10 3000000000"},
      {"x X alternate", FMT("%x %X %#x", 255, 255, 255), u"ff FF 0xff"},
      {"f precision", FMT("%.2f", 2.5), u"2.50"},
      {"e E g G", FMT("%e %E %g %G", 1.5, 1.5, 0.25, 1e20),
       u"1.500000e+00 1.500000E+00 0.25 1E+20"},
      {"c is 8 bits", FMT("%c", 233 + 256), u"\u00e9"},
      {"C is 16 bits", FMT("%C", 8364), u"\u20ac"},
      {"flags ignored on c", FMT("%5c", 'a'), u"a"},
      {"n stores nothing", FMT("a%nb", &untouched), u"ab"},
      {"n null", FMT("%n", static_cast<int *>(nullptr)), u"(null)"},
      {"14-character spec", FMT("%-+ #00000001d", 1), u"+1"},
      {"width 300 keeps its digit", FMT("%300d", 1), std::u16string(299, u' ') + u"1"},
      {"f of 1e300 keeps every digit", FMT("%f", 1e300), Widen(Printed("%f", 1e300))},
      {"f width 300", FMT("%300.1f", 2.0), std::u16string(297, u' ') + u"2.0"},
      {"long s", FMT("%s", std::string(600, 'y').c_str()), std::u16string(600, u'y')},
  };
  for (const FormatCase &c : cases) {
    EXPECT_EQ(Units(c.format()), c.expected) << c.name;
  }
  EXPECT_EQ(untouched, 7);
}

TEST_F(FormatterTest, ObjectsAreSeenWhole) {
  MultiBase *object = new MultiBase();
  IQKType *base = object;
  EXPECT_EQ(Units(IQKString::Format("%&", base)), u"formattest::MultiBase");
  char address[32];
  std::snprintf(address, sizeof address, "%p", static_cast<void *>(base));
  EXPECT_EQ(Units(IQKString::Format("%@", base)),
            u"<formattest::MultiBase " + Widen(address) + u">");
  object->Release();
}

struct ErrorCase {
  const char *format;
  const char16_t *message;
};

TEST_F(FormatterTest, ErrorTable) {
  const ErrorCase cases[] = {
      {"%*d", u"'*' not supported as field width"},
      {"%.*d", u"'*' not supported as field precision"},
      {"%y", u"Invalid format spec"},
      {"%F", u"Invalid format spec"},
      {"%zu", u"Invalid format spec"},
      {"%jd", u"Invalid format spec"},
      {"%Lf", u"Invalid format spec"},
      {"%5", u"Invalid format spec"},
      {"%5%", u"Invalid format spec"},
      {"%-+ #000000001d", u"Invalid format spec"},  // 15 characters
      {"%-+ #123456789012d", u"Invalid format spec"},
      {"%99999999999d", u"Invalid format spec"},  // a width beyond int
  };
  for (const ErrorCase &c : cases) {
    try {
      IQKString::Format(c.format);
      ADD_FAILURE() << c.format << " did not throw";
    } catch (QKIllegalArgument &e) {
      EXPECT_EQ(Units(e.What()), c.message) << c.format;
    }
  }
}

TEST_F(FormatterTest, TextBeforeABadConversionStays) {
  qkfoundation::impl::UTF16BuilderT<255> out;
  EXPECT_THROW(out.AppendFormat("abc%y"), QKIllegalArgument);
  EXPECT_EQ(Units(out.ToString(out.Length())), u"abc");
}

TEST_F(FormatterTest, NullFormatThrows) {
  EXPECT_THROW(IQKString::Format(static_cast<const char *>(nullptr)), QKNullPtr);
}

TEST(PlatformStrings, SNPrintfReportsTheWholeLength) {
  char buffer[4];
  EXPECT_EQ(qkfoundation::QKStrSNPrintf_np(buffer, sizeof buffer, "%d", 123456), 6);
  EXPECT_STREQ(buffer, "123");
}

TEST(PlatformStrings, CaseMappingPerUnit) {
  const std::string previous = std::setlocale(LC_CTYPE, nullptr);
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  unsigned short units[] = {'a', 'b', 0xE9, 0xD83D, 0xDE00};
  qkfoundation::QKStrToUpper_np(units, 0);
  EXPECT_EQ(units[0], 'a');
  qkfoundation::QKStrToUpper_np(units, 5);
  const unsigned short upper[] = {'A', 'B', 0xC9, 0xD83D, 0xDE00};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(units[i], upper[i]) << i;
  qkfoundation::QKStrToLower_np(units, 3);
  EXPECT_EQ(units[2], 0xE9);
  std::setlocale(LC_CTYPE, previous.c_str());
}

}  // namespace formattest
