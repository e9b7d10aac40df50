#include <climits>
#include <string>

#include "StringTestSupport.h"
#include "base/QKExceptions.h"
#include "data/IQKEncoding.h"
#include "data/QKStringLiteral.h"
#include "impl/UTF16Builder.h"
#include "impl/UTF8Builder.h"

namespace qkfoundation {
namespace stringtest {
namespace {

using data::IQKEncoding;
using data::IQKString;
using impl::UTF16BuilderT;
using impl::UTF8BuilderT;
using util::QKRange;

std::u16string Pattern(int length) {
  std::u16string units;
  for (int i = 0; i < length; ++i) units += static_cast<char16_t>(u'A' + i % 26);
  return units;
}

class UTF16BuilderTest : public PoolTest {};

// Growth: 255 units inline, then blocks of 512 units (capacity 501), 768
// (757) and so on. The string made from the builder holds the text and a NUL.
TEST_F(UTF16BuilderTest, GrowthBoundaries) {
  struct Case {
    int length;
    bool inlineAfter;
    int capacity;
  } cases[] = {
      {0, true, 255}, {255, true, 255}, {256, false, 501}, {501, false, 501}, {502, false, 757},
  };
  for (bool oneByOne : {true, false}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(std::to_string(c.length) + (oneByOne ? " unit by unit" : " at once"));
      const std::u16string text = Pattern(c.length);
      UTF16BuilderT<255> builder;
      if (oneByOne) {
        for (char16_t unit : text) builder.AppendChar(unit);
      } else {
        builder.Append(Units(text), text.size());
      }
      EXPECT_EQ(builder.IsInline(), c.inlineAfter);
      EXPECT_EQ(builder.Capacity(), c.capacity);
      EXPECT_EQ(builder.Length(), c.length);
      IQKString *s = builder.ToString(builder.Length());
      EXPECT_EQ(UnitsOf(s), text);
      EXPECT_EQ(s->CharactersPtr()[c.length], 0);
      EXPECT_TRUE(builder.IsInline());
      EXPECT_EQ(builder.Length(), 0);
    }
  }
}

TEST_F(UTF16BuilderTest, ReusedAfterHandOver) {
  UTF16BuilderT<255> builder;
  builder.Append(Units(Pattern(600)), 600);
  base::QKRef<IQKString> first = builder.CreateString(builder.Length());
  builder.AppendAscii("second", 6);
  IQKString *second = builder.ToString(builder.Length());
  EXPECT_EQ(UnitsOf(first), Pattern(600));
  EXPECT_EQ(UnitsOf(second), u"second");
  builder.Append(Units(Pattern(300)), 300);
  EXPECT_EQ(UnitsOf(builder.ToString(builder.Length())), Pattern(300));
  EXPECT_EQ(builder.ToString(0)->Length(), 0);
}

TEST_F(UTF16BuilderTest, ABuilderWithoutInlineBuffer) {
  impl::UTF16Builder empty(0);
  EXPECT_EQ(empty.Capacity(), 0);
  EXPECT_EQ(empty.ToString(0)->Length(), 0);
  impl::UTF16Builder reserved(300);
  EXPECT_EQ(reserved.Capacity(), 501);
  reserved.AppendAscii("abc");
  EXPECT_EQ(UnitsOf(reserved.ToString(reserved.Length())), u"abc");
  EXPECT_EQ(reserved.Capacity(), 0);
  reserved.AppendAscii("again");
  EXPECT_EQ(UnitsOf(reserved.ToString(reserved.Length())), u"again");
}

TEST_F(UTF16BuilderTest, ReserveAndSetLength) {
  UTF16BuilderT<255> builder;
  builder.Reserve(100);
  EXPECT_TRUE(builder.IsInline());
  builder.AppendAscii("abc");
  builder.Reserve(300);
  EXPECT_EQ(builder.Capacity(), 501);
  EXPECT_EQ(UnitsOf(IQKString::String(builder.Units(), 3)), u"abc");
  builder.SetLength(1);
  EXPECT_EQ(builder.Length(), 1);
  builder.SetLength(800);
  EXPECT_EQ(builder.Capacity(), 1013);
  EXPECT_EQ(builder.Units()[0], u'a');
  try {
    builder.SetLength(-1);
    ADD_FAILURE() << "no exception";
  } catch (base::QKIllegalArgument &e) {
    EXPECT_STREQ(e.What()->UTF8String(), "size < 0");
  }
  EXPECT_THROW(builder.Reserve(-5), base::QKIllegalArgument);
  // Sizes that would wrap the 32-bit capacity are refused before any
  // allocation; the text stays.
  EXPECT_THROW(builder.Reserve(INT_MAX), base::QKOutOfMemory);
  EXPECT_THROW(builder.SetLength(INT_MAX - 10), base::QKOutOfMemory);
  EXPECT_THROW(builder.AppendAscii("x", std::size_t{1} << 40), base::QKOutOfMemory);
  EXPECT_EQ(builder.Length(), 800);
  EXPECT_EQ(builder.Capacity(), 1013);
}

TEST_F(UTF16BuilderTest, EditsInPlace) {
  UTF16BuilderT<255> builder;
  builder.AppendAscii("  hello world \t");
  builder.TrimWhitespace();
  EXPECT_EQ(UnitsOf(IQKString::String(builder.Units(), builder.Length())), u"hello world");
  builder.Delete(QKRange{5, 6});
  builder.Insert(0, QK_LITERAL("say "), QKRange{0, 4});
  builder.EnsureCapacity(2, 4);
  builder.Units()[4] = '"';
  builder.Units()[5] = '"';
  EXPECT_EQ(UnitsOf(IQKString::String(builder.Units(), builder.Length())), u"say \"\"hello");
  builder.Replace(QKRange{4, 2}, Str(u"'"));
  EXPECT_EQ(UnitsOf(builder.ToString(builder.Length())), u"say 'hello");
  UTF16BuilderT<255> blank;
  blank.AppendAscii(" \n ");
  blank.TrimWhitespace();
  EXPECT_EQ(blank.Length(), 0);
}

TEST_F(UTF16BuilderTest, DecodingAppendKeepsWhatWasDecoded) {
  UTF16BuilderT<255> builder;
  builder.Append("h\xC3\xA9", 3, IQKEncoding::UTF8());
  EXPECT_EQ(builder.Length(), 2);
  EXPECT_THROW(builder.Append("ok\xE2\x82", 4, IQKEncoding::UTF8()), base::QKIllegalArgument);
  EXPECT_EQ(UnitsOf(builder.ToString(builder.Length())), u"h\u00E9ok");
  EXPECT_THROW(builder.Append("x", 1, nullptr), base::QKNullPtr);
  EXPECT_THROW(builder.Append(static_cast<const char *>(nullptr), 1, IQKEncoding::UTF8()),
               base::QKNullPtr);
}

class UTF8BuilderTest : public PoolTest {};

TEST_F(UTF8BuilderTest, GrowthBoundaries) {
  struct Case {
    int length;
    bool inlineAfter;
    int capacity;
  } cases[] = {{1023, true, 1023}, {1024, false, 1535}, {1535, false, 1535}, {1536, false, 2047}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.length);
    UTF8BuilderT<1023> builder;
    const std::string text(static_cast<std::size_t>(c.length), 'q');
    for (char byte : text) builder.AppendAscii(&byte, 1);
    EXPECT_EQ(builder.IsInline(), c.inlineAfter);
    EXPECT_EQ(builder.Capacity(), c.capacity);
    builder.Bytes()[builder.Length()] = '\0';  // the room its owner relies on
    EXPECT_EQ(std::string(builder.Bytes()), text);
  }
}

TEST_F(UTF8BuilderTest, EncodingsOfAppendedText) {
  UTF8BuilderT<8> builder;
  // UTF-8 bytes are copied unchanged, even invalid ones.
  builder.Append("\xFF\xC3", 2, IQKEncoding::UTF8());
  // Latin-1 is decoded and written again as UTF-8.
  builder.Append("\xE9", 1, IQKEncoding::ISO_Latin_1());
  builder.Append(Str(u"\xD83D\xDE00"));
  const unsigned short euro[] = {0x20AC, 0};
  builder.Append(euro);
  builder.Append(QK_LITERAL("abc"), QKRange{1, 2});
  EXPECT_EQ(std::string(builder.Bytes(), builder.Length()),
            "\xFF\xC3\xC3\xA9\xF0\x9F\x98\x80\xE2\x82\xAC"
            "bc");
  EXPECT_FALSE(builder.IsInline());
  builder.EnsureCapacity(2);
  EXPECT_EQ(builder.Length(), 15);
  EXPECT_THROW(builder.Append("\x00\x41\x00", 3, IQKEncoding::UTF16BE()), base::QKIllegalArgument);
  EXPECT_THROW(builder.Append(static_cast<IQKString *>(nullptr)), base::QKNullPtr);
}

}  // namespace
}  // namespace stringtest
}  // namespace qkfoundation
