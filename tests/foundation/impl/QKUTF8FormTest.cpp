/*
 * Checks that turning a string's UTF-16 units into UTF-8 gives the same bytes in one pass as in
 * two, and the same as encoding one code point at a time. Cases supplies the units, KindsOf makes
 * several kinds of string from a row, and Reference gives the expected bytes as well as the input
 * of the kept kind. Further tests pin down where the bytes live and how the byte limit counts.
 * KindsOf hands out bare pointers, so its callers run in a fixture derived from PoolTest.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "StringTestSupport.h"
#include "base/QKExceptions.h"
#include "data/IQKMutableString.h"
#include "data/QKStringLiteral.h"
#include "impl/QKUTF8Form.h"
#include "impl/QKUTF8String.h"
#include "impl/UTF8Encoding.h"

namespace qkfoundation {
namespace stringtest {
namespace {

using data::IQKString;
using impl::QKUTF8Form;

// Far above the longest row, which is 22400 bytes (1400 times 16), so the limit plays no part
// where this is passed.
constexpr std::size_t kNoLimit = 0x7FFFFFFC;

// The units' UTF-8 bytes, one code point at a time.
std::string Reference(const std::u16string &units) {
  // Three bytes per unit is the worst case, as a surrogate pair needs 4 bytes for its two units.
  // The extra byte keeps the vector from being empty when there are no units.
  std::vector<uint8_t> bytes(units.size() * 3 + 1);
  std::size_t written = 0;
  impl::UTF8::EncodeByCodePoint(reinterpret_cast<const uint16_t *>(units.data()), units.size(),
                                bytes.data(), bytes.size(), written);
  return std::string(bytes.begin(), bytes.begin() + static_cast<long>(written));
}

std::u16string Repeat(const std::u16string &piece, std::size_t times) {
  std::u16string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

struct Case {
  const char *name;
  std::u16string units;
  // Whether the one pass needs the heap.
  bool heap;
};

std::vector<Case> Cases() {
  const std::u16string a511 = Repeat(u"a", 511);
  // The heap flag turns over between 512 and 513 bytes and depends on bytes, not units: 170 euro
  // signs make 510 bytes and fit, 171 make 513 and do not. In the 16-unit block row the high
  // surrogate sits at index 15 and the low one at index 16.
  return {
      {"empty", u"", false},
      {"ascii", u"abc", false},
      {"latin-1", u"caf\u00E9", false},
      {"bmp", u"\u20AC\u4E2D", false},
      {"pair", u"a\U0001F600b", false},
      {"lone high at the end", u"ab\xD83D", false},
      {"lone high before a letter", u"\xD83Dx", false},
      {"lone low", u"\xDE00", false},
      {"reversed pair", u"\xDE00\xD83D", false},
      {"512 ascii fill the buffer", Repeat(u"a", 512), false},
      {"513 ascii", Repeat(u"a", 513), true},
      {"170 three-byte units: 510 bytes", Repeat(u"\u20AC", 170), false},
      {"171 three-byte units: 513 bytes", Repeat(u"\u20AC", 171), true},
      {"511 ascii and a two-byte letter: 513 bytes", a511 + u"\u00E9", true},
      {"510 ascii and a two-byte letter: 512 bytes", Repeat(u"a", 510) + u"\u00E9", false},
      {"pair across the buffer's end", a511 + u"\U0001F600", true},
      {"pair across a 16-unit block", Repeat(u"b", 15) + u"\U0001F600" + Repeat(u"b", 20),
       false},
      {"long ascii", Repeat(u"0123456789abcdef", 1400), true},
      {"long ascii then one wide unit", Repeat(u"x", 20000) + u"\u00E9", true},
      {"long ascii then a pair", Repeat(u"x", 20000) + u"\U0001F600", true},
      {"long ascii then a lone high", Repeat(u"x", 20000) + u"\xD83D", true},
      {"wide first, long", u"\u20AC" + Repeat(u"x", 3000), true},
      {"long mixed", Repeat(u"ab\u00E9\u20AC\U0001F600", 400), true},
  };
}

// The string kinds a form is made of.
std::vector<IQKString *> KindsOf(const std::u16string &units) {
  std::vector<IQKString *> kinds = {Str(units),
                                    &data::IQKMutableString::String(0)->Append(Units(units),
                                                                               units.size())};
  const std::string bytes = Reference(units);
  // AutoRelease keeps the string alive after the returned reference is gone, which the bare
  // pointers in the list need.
  kinds.push_back(impl::QKUTF8String::Create(bytes.data(), bytes.size()).AutoRelease());
  bool ascii = true;
  for (char16_t unit : units) ascii = ascii && unit < 0x80;
  if (ascii) {
    const std::string text(units.begin(), units.end());
    // The local text ends with this block, so the literal is built on what Persistent returns and
    // not on text's own buffer.
    kinds.push_back(data::QKStringMakeLiteral(Persistent(text), text.size()));
  }
  return kinds;
}

class UTF8Form : public PoolTest {};

TEST_F(UTF8Form, OnePassGivesTheBytesOfTheTwoPassesAndOfEachCodePoint) {
  for (const Case &c : Cases()) {
    SCOPED_TRACE(c.name);
    const std::string expected = Reference(c.units);
    for (IQKString *s : KindsOf(c.units)) {
      SCOPED_TRACE(typeid(*s).name());
      const QKUTF8Form one(s, kNoLimit);
      const QKUTF8Form two(s, kNoLimit, QKUTF8Form::Passes::kTwo);
      ASSERT_EQ(std::string(one.Bytes(), one.Length()), expected);
      ASSERT_EQ(std::string(two.Bytes(), two.Length()), expected);
      EXPECT_EQ(one.PaddedLength() % 4, 0u);
      // There are fewer than 4 bytes of padding, and they must be zero: "abc" has 3 bytes and a
      // padded length of 4, while an empty string gets no padding.
      EXPECT_LT(one.PaddedLength() - one.Length(), 4u);
      for (std::size_t i = one.Length(); i < one.PaddedLength(); ++i) {
        EXPECT_EQ(one.Bytes()[i], 0) << i;
      }
      EXPECT_EQ(std::memcmp(one.Bytes(), two.Bytes(), one.PaddedLength()), 0);
      // A kept string lends its own bytes; the others use the heap only for
      // what does not fit the buffer.
      if (typeid(*s) != typeid(impl::QKUTF8String)) {
        EXPECT_EQ(one.OnHeap(), c.heap);
      }
    }
  }
}

TEST_F(UTF8Form, KeptStringLendsItsOwnBytes) {
  // 2000 bytes would not fit the 512-byte buffer, so a copy would have to go to the heap. The
  // equal pointers show that there was none.
  const std::string text(2000, 'k');
  auto kept = impl::QKUTF8String::Create(text.data(), text.size());
  const QKUTF8Form form(kept, kNoLimit);
  EXPECT_EQ(form.Bytes(), static_cast<impl::QKUTF8String *>(kept.Get())->Bytes());
  EXPECT_FALSE(form.OnHeap());
}

TEST_F(UTF8Form, RefusesMoreBytesThanTheLimit) {
  const struct {
    const char *name;
    std::u16string units;
    // Counted in UTF-8 bytes, with the limit itself still allowed: two euro signs are 2 units but
    // 6 bytes, refused at 5 and accepted at 6.
    std::size_t limit;
    bool refused;
  } cases[] = {
      {"ascii at the limit", u"abcd", 4, false},
      {"ascii over it", u"abcde", 4, true},
      {"units under, bytes over", u"\u20AC\u20AC", 5, true},
      {"units under, bytes at it", u"\u20AC\u20AC", 6, false},
      {"long, bytes over", Repeat(u"\u00E9", 600), 1000, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    for (IQKString *s : KindsOf(c.units)) {
      for (auto passes : {QKUTF8Form::Passes::kOne, QKUTF8Form::Passes::kTwo}) {
        if (c.refused) {
          EXPECT_THROW(QKUTF8Form(s, c.limit, passes), base::QKOutOfMemory);
        } else {
          EXPECT_NO_THROW(QKUTF8Form(s, c.limit, passes));
        }
      }
    }
  }
  EXPECT_THROW(QKUTF8Form(nullptr, kNoLimit), base::QKNullPtr);
}

}  // namespace
}  // namespace stringtest
}  // namespace qkfoundation
