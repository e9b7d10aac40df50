/*
 * Checks editing of mutable strings, with emphasis on calls whose argument is the string being
 * edited, since there the source text can move or vanish during the work. The helpers build a
 * string from UTF-16 text and read the builder's capacity, and results are compared as whole
 * UTF-16 strings. Failing calls are followed by a look at the text, because a refused edit must
 * leave it as it was. Tables cover trimming and replacing, including empty search texts.
 */
#include <string>

#include "StringTestSupport.h"
#include "base/QKExceptions.h"
#include "data/IQKEncoding.h"
#include "data/IQKMutableString.h"
#include "data/MutableString.h"
#include "data/QKStringLiteral.h"

namespace qkfoundation {
namespace stringtest {
namespace {

using data::IQKMutableString;
using data::IQKString;
using util::QKRange;

class MutableStringTest : public PoolTest {
 protected:
  static IQKMutableString *Mutable(const std::u16string &text) {
    IQKMutableString *s = IQKMutableString::String(0);
    // The length is passed explicitly, so the text does not have to end at the first zero unit.
    s->Append(Units(text), text.size());
    return s;
  }
  static int Capacity(IQKMutableString *s) {
    // Only the concrete class gives access to its builder, so the string must come from the
    // mutable factories.
    return static_cast<data::MutableString *>(s)->Builder().Capacity();
  }
};

TEST_F(MutableStringTest, CreationAndCapacity) {
  // Small requests all get the same 255 units, and larger ones grow in steps: a request for 300
  // gives 501, the same capacity that 400 appended units reach in a later test.
  EXPECT_EQ(Capacity(IQKMutableString::String(100)), 255);
  EXPECT_EQ(Capacity(IQKMutableString::String(300)), 501);
  try {
    IQKMutableString::Create(-1);
    // Reached only if Create returned; without it a missing exception would pass unnoticed.
    ADD_FAILURE() << "no exception";
  } catch (base::QKIllegalArgument &e) {
    EXPECT_STREQ(e.What()->UTF8String(), "size < 0");
  }
  EXPECT_EQ(IQKMutableString::String(0)->Length(), 0);
}

TEST_F(MutableStringTest, InsertPositions) {
  IQKMutableString *s = Mutable(u"ac");
  s->Insert(1, Str(u"b"));
  // The text is abc at this point, so index 3 equals the length and the insertion works as an
  // append.
  s->Insert(3, Str(u"d"));
  s->Insert(0, QK_LITERAL("_"));
  EXPECT_EQ(UnitsOf(s), u"_abcd");
  EXPECT_THROW(s->Insert(6, Str(u"x")), base::QKOutOfRange);
  EXPECT_THROW(s->Insert(-1, Str(u"x")), base::QKOutOfRange);
  EXPECT_THROW(s->Insert(0, static_cast<IQKString *>(nullptr)), base::QKNullPtr);
  EXPECT_EQ(UnitsOf(s), u"_abcd");
}

TEST_F(MutableStringTest, InsertOfABadSourceRangeLeavesTheTextUnchanged) {
  IQKMutableString *s = Mutable(u"keep");
  // The range {2, 5} would end at 7 in a source of 3 units, and {4, 0} below is empty but starts
  // beyond the end. Both must be refused before a gap is opened in the target.
  EXPECT_THROW(s->Insert(2, Str(u"abc"), QKRange{2, 5}), base::QKOutOfRange);
  EXPECT_THROW(s->Insert(2, QK_LITERAL("abc"), QKRange{4, 0}), base::QKOutOfRange);
  EXPECT_EQ(UnitsOf(s), u"keep");
  EXPECT_EQ(s->Length(), 4);
}

TEST_F(MutableStringTest, InsertingAStringIntoItself) {
  IQKMutableString *s = Mutable(u"abc");
  // The insertion splits the source itself: a, then the whole abc, then bc.
  s->Insert(1, s);
  EXPECT_EQ(UnitsOf(s), u"aabcbc");
  // Units 4 and 5 of aabcbc are bc, which is appended from the string's own text.
  s->Append(s, QKRange{4, 2});
  EXPECT_EQ(UnitsOf(s), u"aabcbcbc");
  // Past the inline buffer, so the buffer moves while the text is read.
  IQKMutableString *big = Mutable(std::u16string(200, u'x') + u"yz");
  big->Append(big);
  EXPECT_EQ(UnitsOf(big), std::u16string(200, u'x') + u"yz" + std::u16string(200, u'x') + u"yz");
  // The argument is a bare pointer into the string's own buffer, and growing from 404 to 808 units
  // replaces that buffer. The text has to be read before the old memory goes.
  big->Append(big->CharactersPtr());
  EXPECT_EQ(big->Length(), 808);
  // The first 800 of 808 units are replaced by all 808, so 8 + 808 = 816 remain, although most of
  // the source lies in the part being removed.
  big->Replace(QKRange{0, 800}, big);
  EXPECT_EQ(big->Length(), 816);
}

TEST_F(MutableStringTest, DeleteAndReplace) {
  IQKMutableString *s = Mutable(u"abcdef");
  // An empty range at the very end is valid and deletes nothing.
  s->Delete(QKRange{6, 0});
  EXPECT_EQ(UnitsOf(s), u"abcdef");
  s->Delete(QKRange{1, 2});
  EXPECT_EQ(UnitsOf(s), u"adef");
  // The three replacements cover a longer, a shorter and an equally long text, so the tail moves
  // right, moves left and stays put.
  s->Replace(QKRange{1, 1}, Str(u"XYZ"));
  EXPECT_EQ(UnitsOf(s), u"aXYZef");
  s->Replace(QKRange{1, 3}, Str(u"-"));
  EXPECT_EQ(UnitsOf(s), u"a-ef");
  s->Replace(QKRange{0, 4}, Str(u"same"));
  EXPECT_EQ(UnitsOf(s), u"same");
  EXPECT_THROW(s->Delete(QKRange{3, 2}), base::QKOutOfRange);
  EXPECT_THROW(s->Replace(QKRange{5, 0}, Str(u"x")), base::QKOutOfRange);
  EXPECT_THROW(s->Replace(QKRange{0, 1}, nullptr), base::QKNullPtr);
  EXPECT_EQ(UnitsOf(s), u"same");
}

TEST_F(MutableStringTest, TrimTable) {
  struct Case {
    std::u16string text;
    std::u16string what;
    std::u16string expected;
  } cases[] = {
      {u"xx", u"x", u""},
      {u"axa", u"x", u"axa"},
      {u"xxaxx", u"x", u"a"},
      {u"abab-ab", u"ab", u"-"},
      // An empty text is at both ends for ever: nothing changes.
      {u"abc", u"", u"abc"},
      {u"", u"", u""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    EXPECT_EQ(UnitsOf(&Mutable(c.text)->Trim(Str(c.what))), c.expected);
  }
  IQKMutableString *self = Mutable(u"abc");
  // The search text shrinks along with the string, so it has to be kept apart from the text being
  // trimmed.
  EXPECT_EQ(self->Trim(self).Length(), 0);
}

TEST_F(MutableStringTest, FindAndReplaceTable) {
  struct Case {
    std::u16string text;
    std::u16string find;
    std::u16string replacement;
    int count;
    std::u16string expected;
  } cases[] = {
      {u"aaa", u"a", u"aa", 3, u"aaaaaa"},
      {u"a-b-c", u"-", u"", 2, u"abc"},
      {u"abc", u"x", u"y", 0, u"abc"},
      {u"abab", u"ab", u"b", 2, u"bb"},
      // An empty search text would match in place for ever.
      {u"abc", u"", u"x", 0, u"abc"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    IQKMutableString *s = Mutable(c.text);
    EXPECT_EQ(s->FindAndReplace(Str(c.find), Str(c.replacement)), c.count);
    EXPECT_EQ(UnitsOf(s), c.expected);
  }
  IQKMutableString *s = Mutable(u"ab");
  // The string is its own search text, which the first replacement overwrites.
  EXPECT_EQ(s->FindAndReplace(s, Str(u"x")), 1);
  EXPECT_EQ(UnitsOf(s), u"x");
  EXPECT_THROW(s->FindAndReplace(nullptr, Str(u"x")), base::QKNullPtr);
  EXPECT_THROW(s->FindAndReplace(Str(u"x"), nullptr), base::QKNullPtr);
}

TEST_F(MutableStringTest, ReplaceAllChecksBeforeItClears) {
  IQKMutableString *s = Mutable(u"kept");
  EXPECT_THROW(s->ReplaceAll(nullptr), base::QKNullPtr);
  EXPECT_EQ(UnitsOf(s), u"kept");
  // Clearing before reading the argument would lose the text when both are the same object.
  s->ReplaceAll(s);
  EXPECT_EQ(UnitsOf(s), u"kept");
  s->ReplaceAll(QK_LITERAL("new"));
  EXPECT_EQ(UnitsOf(s), u"new");
}

TEST_F(MutableStringTest, Appenders) {
  IQKMutableString *s = IQKMutableString::String(0);
  s->AppendInt(-42).AppendChar(' ').AppendLong(5000000000LL).AppendChar(' ').AppendDouble(2.5);
  // The two UTF-8 bytes become the single unit U+00E9.
  s->Append(" \xC3\xA9", data::IQKEncoding::UTF8()).AppendFormat(" %s=%d", "n", 7);
  EXPECT_EQ(UnitsOf(s), u"-42 5000000000 2.500000 \u00E9 n=7");
  // A double whose text is longer than the 31-character buffer keeps all its
  // digits.
  IQKMutableString *big = IQKMutableString::String(0);
  big->AppendDouble(1e300);
  // 301 digits, the point and 6 decimals make 308 units, so the point is at index 301.
  EXPECT_EQ(big->Length(), 308);
  EXPECT_EQ(UnitsOf(big->SubString(0, 4)), u"1000");
  EXPECT_EQ(UnitsOf(big->SubString(301)), u".000000");
}

TEST_F(MutableStringTest, ImmutableFormsAndSnapshots) {
  IQKMutableString *s = Mutable(std::u16string(300, u'z'));
  base::QKRef<IQKString> snapshot = base::QKAdopt(s->Copy());
  EXPECT_EQ(s->Length(), 300);
  EXPECT_TRUE(snapshot->Equals(s));
  EXPECT_EQ(snapshot->Hash(), s->Hash());
  // Unlike Copy, CreateImmutable takes the text away and leaves the string empty but usable, as
  // the following Append shows.
  base::QKRef<IQKString> taken = s->CreateImmutable();
  EXPECT_EQ(s->Length(), 0);
  EXPECT_EQ(UnitsOf(taken), std::u16string(300, u'z'));
  s->Append(Str(u"again"));
  EXPECT_EQ(UnitsOf(s->ToImmutable()), u"again");
  EXPECT_EQ(s->Length(), 0);
  EXPECT_EQ(UnitsOf(Str(u"copy")->MutableString()), u"copy");
}

TEST_F(MutableStringTest, ClearKeepsTheCapacity) {
  IQKMutableString *s = Mutable(std::u16string(400, u'q'));
  s->Clear();
  EXPECT_EQ(s->Length(), 0);
  EXPECT_EQ(Capacity(s), 501);
  // The buffer is kept, so the terminating zero has to be written again at the front; otherwise
  // the old text would still be readable through the pointer.
  EXPECT_EQ(s->CharactersPtr()[0], 0);
  s->TrimWhitespace();
  EXPECT_EQ(s->Length(), 0);
  EXPECT_THROW(s->Get(0), base::QKOutOfRange);
}

}  // namespace
}  // namespace stringtest
}  // namespace qkfoundation
