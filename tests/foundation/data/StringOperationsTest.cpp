/*
 * Checks searching, prefix and suffix tests, splitting, trimming, slicing, joining, unit access
 * and case mapping. Most tests feed short UTF-16 texts through Str, and literals are mixed in
 * where an operation must also work without a UTF-16 buffer. Ranges are a location and a length in
 * UTF-16 units, and bad ones must throw. CaseMapping has its own fixture because it changes the
 * process-wide locale and has to restore it.
 */
#include <clocale>
#include <string>

#include "StringTestSupport.h"
#include "base/QKExceptions.h"
#include "data/IQKList.h"
#include "data/IQKMutableList.h"
#include "data/IQKMutableString.h"
#include "data/QKStringLiteral.h"

namespace qkfoundation {
namespace stringtest {
namespace {

using data::IQKString;
using util::QKRange;

// Serves two purposes in the find table: as an input location it selects the Find overload without
// a range, and as an expected location it means "not found".
constexpr uint64_t kAllOnes = UINT64_MAX;

class StringOperations : public PoolTest {};

// Results count from the start of the string, not of the range: searching {5, 6} finds the second
// "o" at 7. In "aaab" the attempt at 0 fails on its third unit and the search must resume at 1,
// not after the units already matched. Matching goes by unit, so the last row finds a match that
// begins on the low half of a pair.
TEST_F(StringOperations, FindTable) {
  struct Case {
    std::u16string text;
    std::u16string what;
    QKRange range;  // location UINT64_MAX: the whole string
    QKRange expected;
  } cases[] = {
      {u"hello world", u"o", {kAllOnes, 0}, {4, 1}},
      {u"hello world", u"world", {kAllOnes, 0}, {6, 5}},
      {u"hello world", u"o", {5, 6}, {7, 1}},
      {u"hello world", u"xyz", {kAllOnes, 0}, {kAllOnes, 0}},
      // The empty text in a non-empty range is at its start; in an empty
      // range there is nothing.
      {u"hello", u"", {2, 3}, {2, 0}},
      {u"hello", u"", {2, 0}, {kAllOnes, 0}},
      {u"", u"", {kAllOnes, 0}, {kAllOnes, 0}},
      // Longer than the range.
      {u"hello", u"hello!", {kAllOnes, 0}, {kAllOnes, 0}},
      {u"hello", u"llo", {0, 4}, {kAllOnes, 0}},
      // A match reaching past the range is not reported, though the string
      // goes on.
      {u"abcabc", u"bc", {0, 5}, {1, 2}},
      {u"abcabc", u"bc", {3, 2}, {kAllOnes, 0}},
      {u"aaab", u"aab", {kAllOnes, 0}, {1, 3}},
      {u"x\xD83D\xDE00y", u"\xDE00y", {kAllOnes, 0}, {2, 2}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    IQKString *text = Str(c.text);
    IQKString *what = Str(c.what);
    const QKRange found =
        c.range.location == kAllOnes ? text->Find(what) : text->Find(what, c.range);
    EXPECT_EQ(found.location, c.expected.location);
    EXPECT_EQ(found.length, c.expected.length);
  }
}

TEST_F(StringOperations, FindChecksItsArguments) {
  IQKString *text = Str(u"hello");
  EXPECT_THROW(text->Find(nullptr), base::QKNullPtr);
  // {4, 2} ends at 6, past the length of 5. {6, 0} is empty but starts past the end, which is
  // refused too.
  EXPECT_THROW(text->Find(Str(u"l"), QKRange{4, 2}), base::QKOutOfRange);
  EXPECT_THROW(text->Find(Str(u"l"), QKRange{6, 0}), base::QKOutOfRange);
}

TEST_F(StringOperations, FindInALiteralReadsThroughWindows) {
  IQKString *text =
      QK_LITERAL("0123456789012345678901234567890123456789012345678901234567890123456789needle");
  // Seventy digits put the match beyond the first 64-unit window, so the search has to carry its
  // position over from one window to the next.
  EXPECT_EQ(text->Find(Str(u"needle")).location, 70u);
  EXPECT_TRUE(text->HasSuffix(QK_LITERAL("needle")));
  EXPECT_TRUE(text->HasPrefix(Str(u"0123")));
  EXPECT_FALSE(text->HasPrefix(Str(u"1")));
}

TEST_F(StringOperations, PrefixAndSuffix) {
  IQKString *text = Str(u"abc");
  EXPECT_TRUE(text->HasPrefix(Str(u"")));
  EXPECT_TRUE(text->HasSuffix(Str(u"")));
  EXPECT_TRUE(text->HasPrefix(Str(u"ab")));
  EXPECT_TRUE(text->HasSuffix(Str(u"bc")));
  // A candidate longer than the text is simply not a match; it must not lead to a range error.
  EXPECT_FALSE(text->HasPrefix(Str(u"abcd")));
  EXPECT_FALSE(text->HasSuffix(Str(u"xabc")));
  EXPECT_THROW(text->HasPrefix(nullptr), base::QKNullPtr);
}

std::vector<std::u16string> Pieces(data::IQKMutableList *list) {
  std::vector<std::u16string> pieces;
  for (int i = 0; i < list->Count(); ++i) {
    // The list returns plain objects and the cast is unchecked, so it may hold only strings.
    pieces.push_back(UnitsOf(static_cast<IQKString *>(list->Get(i))));
  }
  return pieces;
}

// A text with n separators gives n + 1 pieces, so empty text gives one empty piece and not an
// empty list. In "a::b::::c" three separators give four pieces, with an empty one between the two
// that touch.
TEST_F(StringOperations, SeparateTable) {
  struct Case {
    std::u16string text;
    std::u16string separator;
    std::vector<std::u16string> pieces;
  } cases[] = {
      {u"a,b,", u",", {u"a", u"b", u""}},
      {u"", u",", {u""}},
      {u"abc", u",", {u"abc"}},
      {u",", u",", {u"", u""}},
      {u"a::b::::c", u"::", {u"a", u"b", u"", u"c"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    EXPECT_EQ(Pieces(Str(c.text)->Separate(Str(c.separator))), c.pieces);
  }
}

TEST_F(StringOperations, SeparateRefusesAnEmptyOrMissingSeparator) {
  // An empty separator would match everywhere without moving forward, so it is refused as a bad
  // argument, apart from the null case.
  EXPECT_THROW(Str(u"abc")->Separate(Str(u"")), base::QKIllegalArgument);
  EXPECT_THROW(Str(u"abc")->Separate(nullptr), base::QKNullPtr);
}

TEST_F(StringOperations, TrimWhitespace) {
  EXPECT_EQ(UnitsOf(Str(u"  x ")->TrimWhitespace()), u"x");
  // Only the ends are trimmed; the space inside "x y" stays.
  EXPECT_EQ(UnitsOf(Str(u"\t\n\v\f\r x y\r\n")->TrimWhitespace()), u"x y");
  EXPECT_EQ(UnitsOf(Str(u" \t ")->TrimWhitespace()), u"");
  EXPECT_EQ(UnitsOf(QK_LITERAL(" lit ")->TrimWhitespace()), u"lit");
  // Nothing to trim: an immutable string returns itself.
  IQKString *clean = Str(u"x y");
  EXPECT_EQ(clean->TrimWhitespace(), clean);
  IQKString *empty = Str(u"");
  EXPECT_EQ(empty->TrimWhitespace(), empty);
}

TEST_F(StringOperations, SubStringAndConcat) {
  IQKString *text = Str(u"abcdef");
  EXPECT_EQ(UnitsOf(text->SubString(2)), u"cdef");
  // Two ints are a begin and an end, so (1, 3) gives "bc". A QKRange is a location and a length,
  // so {4, 2} gives "ef".
  EXPECT_EQ(UnitsOf(text->SubString(1, 3)), u"bc");
  EXPECT_EQ(UnitsOf(text->SubString(QKRange{4, 2})), u"ef");
  // Starting exactly at the length is allowed and gives an empty string, but a different object
  // from the one IQKString::String() returns. Starting at 7 throws.
  IQKString *tail = text->SubString(6);
  EXPECT_EQ(tail->Length(), 0);
  EXPECT_NE(tail, IQKString::String());
  EXPECT_THROW(text->SubString(2, 1), base::QKOutOfRange);
  EXPECT_THROW(text->SubString(7), base::QKOutOfRange);
  EXPECT_THROW(text->SubString(-1), base::QKOutOfRange);
  // 5 + UINT64_MAX wraps around to 4, so a check that merely adds the two and compares the sum
  // with the length would let this range through.
  EXPECT_THROW(text->SubString(QKRange{5, UINT64_MAX}), base::QKOutOfRange);
  EXPECT_EQ(UnitsOf(text->Concat(QK_LITERAL("gh"))), u"abcdefgh");
  EXPECT_EQ(UnitsOf(QK_LITERAL("gh")->Concat(text)), u"ghabcdef");
  EXPECT_THROW(text->Concat(nullptr), base::QKNullPtr);
}

TEST_F(StringOperations, GetChecksIndexAndRange) {
  IQKString *text = Str(u"abc");
  EXPECT_EQ(text->Get(2), u'c');
  EXPECT_THROW(text->Get(3), base::QKOutOfRange);
  EXPECT_THROW(text->Get(-1), base::QKOutOfRange);
  EXPECT_THROW(QK_LITERAL("abc")->Get(3), base::QKOutOfRange);
  unsigned short units[4] = {};
  // The array has room for four units, so it is the string's length of 3 that makes {2, 2} fail.
  EXPECT_THROW(text->Get(units, QKRange{2, 2}), base::QKOutOfRange);
  EXPECT_THROW(text->Get(nullptr, QKRange{0, 1}), base::QKNullPtr);
}

// Case mapping goes through the locale's tables, unit by unit.
class CaseMapping : public PoolTest {
 protected:
  void SetUp() override {
    PoolTest::SetUp();
    // A null locale only queries. The result is copied into saved_ because a later setlocale call
    // may overwrite it, and it is saved before the possible skip because TearDown runs even then.
    const char *previous = std::setlocale(LC_CTYPE, nullptr);
    saved_ = previous ? previous : "C";
    if (!std::setlocale(LC_CTYPE, "C.UTF-8")) GTEST_SKIP() << "no C.UTF-8 locale";
  }
  void TearDown() override {
    // The locale belongs to the whole process, so leaving it changed would affect later tests.
    std::setlocale(LC_CTYPE, saved_.c_str());
    PoolTest::TearDown();
  }

 private:
  std::string saved_;
};

// D801 DC28 is U+10428, a lowercase letter with an uppercase form. Neither half has a mapping
// alone, so the pair stays unchanged while the "a" before it is mapped.
TEST_F(CaseMapping, EachUnitIsMappedOnItsOwn) {
  EXPECT_EQ(UnitsOf(Str(u"ab\u00E9Z")->ToUppercase()), u"AB\u00C9Z");
  EXPECT_EQ(UnitsOf(Str(u"AB\u00C9z")->ToLowercase()), u"ab\u00E9z");
  // Surrogate halves stay as they are.
  EXPECT_EQ(UnitsOf(Str(u"a\xD801\xDC28")->ToUppercase()), u"A\xD801\xDC28");
  EXPECT_EQ(UnitsOf(QK_LITERAL("MiXeD")->ToLowercase()), u"mixed");
}

}  // namespace
}  // namespace stringtest
}  // namespace qkfoundation
