/*
 * Checks how strings turn into bytes and back: out through UTF8String, CString, GetCString and
 * GetBytes, and in through the byte, unit and wrapping factories. Tests build input with Str,
 * compare UTF-16 contents through UnitsOf and compare exception messages through Text.
 * UnbufferedString supplies a string without a UTF-16 buffer, which sends the default operations
 * down their windowed path. Exception types are part of the checked contract and separate null
 * arguments, bad ranges, undecodable input and oversized counts.
 */
#include <cstring>
#include <string>

#include "StringTestSupport.h"
#include "base/IQKAllocator.h"
#include "base/IQKException.h"
#include "base/QKExceptions.h"
#include "data/IQKEncoding.h"
#include "data/QKStringLiteral.h"

namespace qkfoundation {
namespace stringtest {
namespace {

using data::IQKEncoding;
using data::IQKString;
using util::QKRange;

// A null message becomes "(null)", so a comparison fails with readable output instead of
// dereferencing null.
std::string Text(data::IQKString *s) {
  return s ? std::string(s->UTF8String()) : std::string("(null)");
}

// A kind without a UTF-16 buffer that holds arbitrary units, so the default
// operations read it through their stack windows.
class UnbufferedString : public IQKString {
 public:
  explicit UnbufferedString(std::u16string units) : units_(std::move(units)) {}
  int Length() override { return static_cast<int>(units_.size()); }
  // at() is bounds-checked: a negative index becomes a huge size_t in the cast and throws
  // std::out_of_range.
  unsigned short Get(int index) override {
    return static_cast<unsigned short>(units_.at(static_cast<std::size_t>(index)));
  }
  using IQKString::Get;
  // Null means "no buffer to lend". Returning units_.data() here would let callers bypass the
  // windows these tests are meant to reach.
  const unsigned short *CharactersPtrNoCopy() override { return nullptr; }

 private:
  std::u16string units_;
};

class StringBytes : public PoolTest {};

TEST_F(StringBytes, SurrogatesRoundTripThroughUTF8) {
  struct Case {
    std::u16string units;
    std::string utf8;
  } cases[] = {
      {u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
      {u"a\xD83D\xDE00z", "a\xF0\x9F\x98\x80z"},
      // Unpaired halves become three-byte forms, which decode back.
      {u"\xDC00", "\xED\xB0\x80"},
      {u"\xD800x", "\xED\xA0\x80x"},
      {u"\xDBFF\xDFFF", "\xF4\x8F\xBF\xBF"},
      {u"\u00E9\u20AC", "\xC3\xA9\xE2\x82\xAC"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.utf8);
    IQKString *s = Str(c.units);
    EXPECT_EQ(std::string(s->UTF8String()), c.utf8);
    IQKString *back = IQKString::UTF8String(c.utf8.c_str());
    EXPECT_EQ(UnitsOf(back), c.units);
    EXPECT_TRUE(back->Equals(s));
    // The counted overload must agree with the zero-terminated one above.
    EXPECT_EQ(UnitsOf(IQKString::UTF8String(c.utf8.data(), c.utf8.size())), c.units);
  }
}

TEST_F(StringBytes, APairAcrossTheWindowEdgeIsEncodedWhole) {
  // 63 units, then a pair whose halves fall into two 64-unit windows.
  std::u16string units(63, u'x');
  // The pair takes indices 63 and 64: the high half is the last unit of the first window and the
  // low half opens the second. Encoding each window separately would give two three-byte forms
  // instead of one four-byte form.
  units += u"\xD83D\xDE00";
  units += std::u16string(70, u'y');
  auto *unbuffered = new UnbufferedString(units);
  IQKType::AutoRelease(unbuffered);
  const std::string expected = std::string(63, 'x') + "\xF0\x9F\x98\x80" + std::string(70, 'y');
  EXPECT_EQ(std::string(unbuffered->UTF8String()), expected);
  std::size_t written = 0;
  // A null buffer with capacity 0 only counts. The 135 units need 63 + 4 + 70 = 137 bytes.
  unbuffered->GetBytes(QKRange{0, units.size()}, IQKEncoding::UTF8(), 0, nullptr, 0, written);
  EXPECT_EQ(written, expected.size());
  EXPECT_TRUE(unbuffered->Equals(Str(units)));
  // Equal strings must hash alike even when one is read through windows and the other is not.
  EXPECT_EQ(unbuffered->Hash(), Str(units)->Hash());
}

TEST_F(StringBytes, CStringNeedsEveryUnitConvertible) {
  IQKString *s = Str(u"caf\u00E9");
  // Caught by hand rather than with EXPECT_THROW because the message is checked too; ADD_FAILURE
  // covers the case where nothing is thrown.
  try {
    s->CString(IQKEncoding::ASCII());
    ADD_FAILURE() << "no exception";
  } catch (base::IQKException &e) {
    EXPECT_EQ(Text(e.What()), "IQKString::CString failed");
  }
  // Four units but five bytes, since U+00E9 takes two in UTF-8. In Latin-1 it is the single byte
  // E9.
  EXPECT_EQ(std::strlen(s->UTF8String()), 5u);
  EXPECT_STREQ(s->CString(IQKEncoding::ISO_Latin_1()), "caf\xE9");
  EXPECT_THROW(s->CString(nullptr), base::QKNullPtr);
}

TEST_F(StringBytes, LiteralsHandOutTheirOwnText) {
  const char *text = "plain";
  IQKString *literal = data::QKStringMakeLiteral(text, 5);
  // EXPECT_EQ on two char pointers compares addresses, so this and the next check prove that no
  // copy was made.
  EXPECT_EQ(literal->UTF8String(), text);
  EXPECT_EQ(literal->CString(IQKEncoding::ASCII()), text);
  const char *utf16 = literal->CString(IQKEncoding::UTF16BE());
  // UTF-16 does need a conversion. Its high bytes are zero here, so memcmp is used where a C
  // string comparison would stop at the first byte.
  EXPECT_EQ(std::memcmp(utf16, "\0p\0l", 4), 0);
}

// The size includes the terminator: "hello" needs 6, and 4 leaves room for "hel" plus a zero. The
// last row has ample room but stops at U+00E9, which ASCII cannot express, so the result is
// incomplete for another reason.
TEST_F(StringBytes, GetCStringTable) {
  struct Case {
    std::u16string units;
    std::size_t size;
    bool complete;
    std::string text;
  } cases[] = {
      {u"hello", 4, false, "hel"}, {u"hello", 6, true, "hello"},    {u"hello", 1, false, ""},
      {u"", 1, true, ""},          {u"h\u00E9llo", 10, false, "h"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    char buffer[16];
    // The fill leaves no zero byte in the buffer, so the terminator that std::string finds must
    // come from GetCString.
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(Str(c.units)->GetCString(buffer, c.size, IQKEncoding::ASCII()), c.complete);
    EXPECT_EQ(std::string(buffer), c.text);
  }
}

TEST_F(StringBytes, GetCStringWithNoRoomReturnsFalseAndWritesNothing) {
  char buffer[2] = {'#', '#'};
  EXPECT_FALSE(Str(u"x")->GetCString(buffer, 0, IQKEncoding::ASCII()));
  // Even the empty string fails with size 0, because its terminator does not fit.
  EXPECT_FALSE(Str(u"")->GetCString(buffer, 0, IQKEncoding::ASCII()));
  EXPECT_EQ(buffer[0], '#');
}

TEST_F(StringBytes, GetBytesCountsAndStopsWhereOutputIsFull) {
  IQKString *s = Str(u"a\u00E9b");
  // A nonzero start value shows that the call sets the count rather than adding to it.
  std::size_t written = 99;
  EXPECT_EQ(s->GetBytes(QKRange{0, 3}, IQKEncoding::UTF8(), 0, nullptr, 0, written), 3u);
  EXPECT_EQ(written, 4u);
  char out[8] = {};
  // "a" uses one of the two bytes and U+00E9 needs two, so output stops before it: one unit
  // consumed, one byte written, no character split.
  EXPECT_EQ(s->GetBytes(QKRange{0, 3}, IQKEncoding::UTF8(), 0, out, 2, written), 1u);
  EXPECT_EQ(written, 1u);
  // The '?' stands in for the unit ASCII cannot express, so all three units are consumed.
  EXPECT_EQ(s->GetBytes(QKRange{0, 3}, IQKEncoding::ASCII(), '?', out, 8, written), 3u);
  EXPECT_EQ(std::string(out, written), "a?b");
  // The range ends at 1 + 3 = 4, past the length of 3.
  EXPECT_THROW(s->GetBytes(QKRange{1, 3}, IQKEncoding::UTF8(), 0, out, 8, written),
               base::QKOutOfRange);
  EXPECT_THROW(s->GetBytes(QKRange{0, 1}, nullptr, 0, out, 8, written), base::QKNullPtr);
  // A null buffer is accepted for counting with capacity 0, but not with a nonzero capacity.
  EXPECT_THROW(s->GetBytes(QKRange{0, 1}, IQKEncoding::UTF8(), 0, nullptr, 8, written),
               base::QKNullPtr);
  // The ASCII wrapper copies its bytes straight for ASCII-superset codecs.
  IQKString *literal = QK_LITERAL("abcdef");
  // The range selects "bcde" and the capacity of 3 cuts it to "bcd".
  EXPECT_EQ(literal->GetBytes(QKRange{1, 4}, IQKEncoding::UTF8(), 0, out, 3, written), 3u);
  EXPECT_EQ(std::string(out, written), "bcd");
}

TEST_F(StringBytes, DecodingFactoriesRefusePartialText) {
  // E2 opens a three-byte form and the third byte is missing. The valid "ab" before it does not
  // rescue the call.
  EXPECT_THROW(IQKString::UTF8String("ab\xE2\x82"), base::QKIllegalArgument);
  // Three bytes hold one whole UTF-16 unit and half of another.
  EXPECT_THROW(IQKString::String("\x41\x00\x42", 3, IQKEncoding::UTF16BE()),
               base::QKIllegalArgument);
  try {
    IQKString::UTF8String("\xE2\x82");
  } catch (base::IQKException &e) {
    EXPECT_EQ(Text(e.What()), "decode failed");
  }
  EXPECT_EQ(UnitsOf(IQKString::String("\xE9t\xE9", IQKEncoding::ISO_Latin_1())), u"\u00E9t\u00E9");
  // The count is required: the first byte is zero, so a terminated read would end at once.
  EXPECT_EQ(UnitsOf(IQKString::Create("\0A\0B", 4, IQKEncoding::UTF16BE())), u"AB");
  EXPECT_THROW(IQKString::UTF8String(nullptr), base::QKNullPtr);
  EXPECT_THROW(IQKString::String("x", nullptr), base::QKNullPtr);
  EXPECT_EQ(IQKString::UTF8String("")->Length(), 0);
}

// Covers all 128 values, zero included, so the counted factories must not treat a zero byte as the
// end of the text.
TEST_F(StringBytes, SevenBitTextIsItsBytesInEveryByteFactory) {
  std::string ascii;
  std::u16string units;
  for (int b = 0; b < 0x80; ++b) {
    ascii += static_cast<char>(b);
    units += static_cast<char16_t>(b);
  }
  EXPECT_EQ(UnitsOf(IQKString::Create(ascii.data(), ascii.size(), IQKEncoding::UTF8())), units);
  EXPECT_EQ(UnitsOf(IQKString::String(ascii.data(), ascii.size(), IQKEncoding::ASCII())), units);
  // Skips the leading zero byte, at which the terminated factory would stop; the expected units
  // drop it as well.
  EXPECT_EQ(UnitsOf(IQKString::UTF8String(ascii.data() + 1)), units.substr(1));
  // One byte above 0x7F anywhere: decoded as UTF-8, or refused when partial.
  EXPECT_EQ(UnitsOf(IQKString::UTF8String("ab\xC3\xA9")), u"ab\u00E9");
  // The literal is split because a hex escape takes in every hex digit after it, and "ab" would
  // otherwise join \xA9.
  EXPECT_EQ(UnitsOf(IQKString::UTF8String("\xC3\xA9" "ab")), u"\u00E9ab");
  EXPECT_THROW(IQKString::UTF8String("abc\xC3"), base::QKIllegalArgument);
  EXPECT_EQ(UnitsOf(IQKString::Create("", 0, IQKEncoding::UTF8())), u"");
}

TEST_F(StringBytes, FactoriesCheckCountsBeforeAllocating) {
  const unsigned short units[] = {'a', 'b', 0};
  EXPECT_EQ(UnitsOf(IQKString::String(units)), u"ab");
  EXPECT_EQ(UnitsOf(IQKString::String(units, 1)), u"a");
  // Null is accepted when the count is 0 and refused on the next line when it is 2. The casts
  // select the unsigned short overload, which a bare nullptr would leave ambiguous.
  EXPECT_EQ(IQKString::String(static_cast<const unsigned short *>(nullptr), 0)->Length(), 0);
  EXPECT_THROW(IQKString::String(static_cast<const unsigned short *>(nullptr), 2), base::QKNullPtr);
  try {
    // All bits set reads as -1 when signed, which is reported as a bad argument and not as a lack
    // of memory.
    IQKString::Create(units, static_cast<std::size_t>(-1));
    ADD_FAILURE() << "no exception";
  } catch (base::QKIllegalArgument &e) {
    EXPECT_EQ(Text(e.What()), "length < 0");
  }
  // A count beyond 32 bits never becomes a small block.
  EXPECT_THROW(IQKString::Create(units, std::size_t{1} << 32), base::QKOutOfMemory);
  // 0x80000000 is one more than INT_MAX, the largest value the int returned by Length() can hold.
  EXPECT_THROW(IQKString::Create(units, std::size_t{0x80000000}), base::QKOutOfMemory);
  EXPECT_THROW(IQKString::String(static_cast<const unsigned short *>(nullptr)), base::QKNullPtr);
  EXPECT_THROW(IQKString::String(static_cast<IQKString *>(nullptr)), base::QKNullPtr);
}

TEST_F(StringBytes, WrapperGivesItsTextBackToTheAllocator) {
  base::IQKAllocator *allocator = base::IQKAllocator::Malloc();
  auto *text = static_cast<unsigned short *>(allocator->Allocate(3 * 2));
  text[0] = 'h';
  text[1] = 'i';
  {
    base::QKRef<IQKString> wrapper = IQKString::CreateWrapper(text, allocator);
    // Pointer equality shows that the wrapper uses the block itself and not a copy.
    EXPECT_EQ(wrapper->CharactersPtr(), text);
    EXPECT_EQ(UnitsOf(wrapper), u"hi");
  }  // freed here; the sanitizer builds see a leak or a double free
  EXPECT_THROW(IQKString::Wrap(text, nullptr), base::QKNullPtr);
  EXPECT_THROW(IQKString::Wrap(nullptr, allocator), base::QKNullPtr);
}

// A literal holds 8-bit text, so CharactersPtr must build UTF-16 for it while CharactersPtrNoCopy
// returns null. ToUTF16Rep gives an equal string that does have a buffer, or the string itself
// when it already has one.
TEST_F(StringBytes, CharactersPtrOfAnUnbufferedKindIsATerminatedCopy) {
  const unsigned short *units = QK_LITERAL("abc")->CharactersPtr();
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(units)), u"abc");
  EXPECT_EQ(QK_LITERAL("abc")->CharactersPtrNoCopy(), nullptr);
  IQKString *rep = QK_LITERAL("abc")->ToUTF16Rep();
  EXPECT_NE(rep->CharactersPtrNoCopy(), nullptr);
  EXPECT_TRUE(rep->Equals(QK_LITERAL("abc")));
  IQKString *direct = Str(u"abc");
  EXPECT_EQ(direct->ToUTF16Rep(), direct);
}

TEST_F(StringBytes, FormatBuildsStrings) {
  // Variadic arguments are not converted to a base class, so the cast is needed to pass %@ an
  // IQKType pointer.
  IQKString *s = IQKString::Format("%s-%d-%@", "x", 42, static_cast<IQKType *>(Str(u"y")));
  EXPECT_EQ(Text(s), "x-42-y");
  // A field wider than the formatter's 256-byte buffer keeps its digit.
  base::QKRef<IQKString> wide = IQKString::CreateWithFormat("%300d", 7);
  EXPECT_EQ(UnitsOf(wide), std::u16string(299, u' ') + u"7");
  EXPECT_EQ(Text(IQKString::Format("%%")), "%");
}

}  // namespace
}  // namespace stringtest
}  // namespace qkfoundation
