/*
 * Holds strings that keep their UTF-8 bytes to one rule: calls on them must give what the string
 * decoded from the same bytes gives. The table in Cases drives two tests, one on which bytes are
 * kept and one that puts both strings through the same calls side by side. Other tests cover
 * equality across kinds, failing input, adopting a caller's block, padding and racing threads.
 * Create and Adopt may hand back another kind, so a cast to QKUTF8String is valid only where the
 * bytes are kept.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "StringTestSupport.h"
#include "ThrownMessage.h"
#include "base/IQKAutoReleasePool.h"
#include "base/QKExceptions.h"
#include "base/QKMalloc.h"
#include "data/IQKEncoding.h"
#include "data/IQKString.h"
#include "data/QKStringLiteral.h"
#include "impl/QKASCIIWrapper.h"
#include "impl/QKUTF8String.h"

namespace qkfoundation {
namespace stringtest {
namespace {

using base::QKRef;
using data::IQKEncoding;
using data::IQKString;
using impl::QKUTF8String;
using util::QKRange;

bool IsKept(IQKString *s) {
  return typeid(*s) == typeid(QKUTF8String);
}

// What decoding the bytes gives: the string every kind must agree with.
QKRef<IQKString> Decoded(const std::string &bytes) {
  return IQKString::Create(bytes.data(), bytes.size(), IQKEncoding::UTF8());
}

std::string Repeat(const std::string &piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

struct Case {
  const char *name;
  std::string bytes;
  // Kept as they are, rather than decoded into another kind.
  bool kept;
  bool ascii;
};

const std::vector<Case> &Cases() {
  // A row is kept when encoding its decoded units gives the same bytes back. The lone form ED A0
  // BD is kept, but followed by ED B8 80 it spells D83D DE00, the pair for U+1F600, whose UTF-8 is
  // the four bytes F0 9F 98 80 and not these six. The NUL row gives its length, as a plain C
  // string would end after "ab".
  static const std::vector<Case> cases = {
      {"empty", "", true, true},
      {"ascii", "appid", true, true},
      {"ascii with a NUL inside", std::string("ab\0cd", 5), true, true},
      {"ascii of 7 (below one word)", "abcdefg", true, true},
      {"ascii of 17 (hash samples both ends)", "abcdefghijklmnopq", true, true},
      {"latin-1 letter", "caf\xC3\xA9", true, false},
      {"bmp", "\xE2\x82\xAC 5", true, false},
      {"surrogate pair", "a\xF0\x9F\x98\x80z", true, false},
      {"highest code point", "\xF4\x8F\xBF\xBF", true, false},
      {"lone high surrogate", "x\xED\xA0\xBDy", true, false},
      {"lone low surrogate", "\xED\xB0\x80", true, false},
      {"low then high surrogate", "\xED\xB8\x80\xED\xA0\xBD", true, false},
      {"high surrogate before a pair", "\xED\xA0\xBD\xF0\x9F\x98\x80", true, false},
      {"replacement character itself", "\xEF\xBF\xBD", true, false},
      {"non-ascii after a whole word", "abcdefgh\xC3\xA9", true, false},
      {"long ascii over the stack buffer", Repeat("0123456789abcdef", 64), true, true},
      {"long mixed", Repeat("ab\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 100), true, false},
      // Bytes that decode to other units than they are: decoded, not kept.
      {"high then low surrogate forms", "\xED\xA0\xBD\xED\xB8\x80", false, false},
      {"overlong NUL", "a\xC0\x80", false, false},
      {"overlong three bytes", "\xE0\x80\xAF", false, false},
      {"overlong four bytes", "\xF0\x80\x80\xAF", false, false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false, false},
      {"F5 lead", "\xF5\x80\x80\x80", false, false},
      {"five-byte form", "\xF8\x88\x80\x80\x80", false, false},
      {"FF byte", "\xFFz", false, false},
      {"stray continuation", "a\x80z", false, false},
      {"bad continuation", "\xE2\x28\xA1", false, false},
      {"lead before ascii", "\xC3z", false, false},
  };
  return cases;
}

class UTF8StringKind : public PoolTest {};

TEST_F(UTF8StringKind, KeepsExactlyTheBytesThatComeBackFromDecoding) {
  for (const Case &c : Cases()) {
    SCOPED_TRACE(c.name);
    QKRef<IQKString> s = QKUTF8String::Create(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(IsKept(s), c.kept);
    QKUTF8String::Shape shape;
    // Measure answers without making a string, and its verdict must be the one Create acts on.
    EXPECT_EQ(QKUTF8String::Measure(c.bytes.data(), c.bytes.size(), shape), c.kept);
    if (c.kept) {
      EXPECT_EQ(static_cast<QKUTF8String *>(s.Get())->IsAscii(), c.ascii);
      EXPECT_EQ(static_cast<QKUTF8String *>(s.Get())->ByteLength(),
                static_cast<int>(c.bytes.size()));
      EXPECT_EQ(std::memcmp(static_cast<QKUTF8String *>(s.Get())->Bytes(), c.bytes.data(),
                            c.bytes.size()),
                0);
    }
  }
}

TEST_F(UTF8StringKind, BehavesLikeTheDecodedString) {
  IQKEncoding *const encodings[] = {IQKEncoding::UTF8(), IQKEncoding::ASCII(),
                                    IQKEncoding::ISO_Latin_1(), IQKEncoding::UTF16BE()};
  for (const Case &c : Cases()) {
    SCOPED_TRACE(c.name);
    QKRef<IQKString> s = QKUTF8String::Create(c.bytes.data(), c.bytes.size());
    QKRef<IQKString> d = Decoded(c.bytes);
    // Stops here on a mismatch, because the loop below indexes both strings by one length.
    ASSERT_EQ(s->Length(), d->Length());
    EXPECT_EQ(UnitsOf(s), UnitsOf(d));
    for (int i = 0; i < d->Length(); ++i) ASSERT_EQ(s->Get(i), d->Get(i)) << i;
    EXPECT_TRUE(s->Equals(d));
    EXPECT_TRUE(d->Equals(s));
    EXPECT_EQ(s->Hash(), d->Hash());
    EXPECT_EQ(s->Hash(), d->Hash());  // cached now
    // The UTF-8 form as a C string: the same bytes up to the first NUL.
    EXPECT_STREQ(s->UTF8String(), d->UTF8String());
    // Every range, every encoding, full and short buffers.
    for (IQKEncoding *encoding : encodings) {
      for (char loss : {'\0', '?'}) {
        const uint64_t n = static_cast<uint64_t>(d->Length());
        // Start and length. For the units a, D83D, DE00, z, n is 4: the second range is {0, 2} and
        // ends between the halves of the pair, the third is {1, 3}, and the last is empty at the
        // very end.
        const QKRange ranges[] = {{0, n}, {0, n / 2}, {n / 3, n - n / 3}, {n, 0}};
        for (const QKRange &range : ranges) {
          for (std::size_t capacity : {std::size_t{0}, std::size_t{1}, std::size_t{5},
                                       c.bytes.size(), c.bytes.size() * 3 + 8}) {
            // One spare byte and the fill of x let the comparison below see a write past the
            // capacity, or past the reported count, made by one string and not the other.
            std::vector<char> a(capacity + 1, 'x'), b(capacity + 1, 'x');
            // Preset to 7 so that a call that leaves the count alone shows up against one that
            // sets it.
            std::size_t aWritten = 7, bWritten = 7;
            const std::size_t aUnits = s->GetBytes(range, encoding, loss, capacity ? a.data() : nullptr,
                                                   capacity, aWritten);
            const std::size_t bUnits = d->GetBytes(range, encoding, loss, capacity ? b.data() : nullptr,
                                                   capacity, bWritten);
            ASSERT_EQ(aUnits, bUnits) << capacity;
            ASSERT_EQ(aWritten, bWritten) << capacity;
            ASSERT_EQ(a, b) << capacity;
          }
        }
      }
      // CString: the same bytes, or the same failure.
      std::string sText, dText;
      bool sThrew = false, dThrew = false;
      try {
        // A throw leaves the text empty, so the two texts can be compared after the catch blocks
        // in either case.
        sText = s->CString(encoding);
      } catch (base::IQKException &) {
        sThrew = true;
      }
      try {
        dText = d->CString(encoding);
      } catch (base::IQKException &) {
        dThrew = true;
      }
      EXPECT_EQ(sThrew, dThrew);
      EXPECT_EQ(sText, dText);
      // Room for three characters and a NUL, so "appid" does not fit. The results are compared,
      // not the buffers.
      char small[4];
      EXPECT_EQ(s->GetCString(small, sizeof small, encoding),
                d->GetCString(small, sizeof small, encoding));
    }
  }
}

TEST_F(UTF8StringKind, ComparesWithEveryKindBothWays) {
  QKRef<IQKString> kept = QKUTF8String::Create("appid", 5);
  // A second object with equal bytes, so equality cannot come from comparing pointers.
  QKRef<IQKString> other = QKUTF8String::Create("appid", 5);
  QKRef<IQKString> longer = QKUTF8String::Create("appids", 6);
  IQKString *literal = QK_LITERAL("appid");
  impl::QKASCIIWrapper wrapper("appid");
  IQKString *utf16 = Str(u"appid");
  // The cast gives the list one element type. Equal strings must also hash alike whatever their
  // kind, or a hash lookup keyed by one kind would miss another.
  for (IQKString *same : {other.Get(), literal, static_cast<IQKString *>(&wrapper), utf16}) {
    EXPECT_TRUE(kept->Equals(same));
    EXPECT_TRUE(same->Equals(kept));
    EXPECT_EQ(kept->Hash(), same->Hash());
    EXPECT_FALSE(longer->Equals(same));
    EXPECT_FALSE(same->Equals(longer));
  }
  EXPECT_FALSE(kept->Equals(nullptr));
  EXPECT_FALSE(kept->Equals(IQKEncoding::UTF8()));
  QKRef<IQKString> accented = QKUTF8String::Create("caf\xC3\xA9", 5);
  EXPECT_TRUE(accented->Equals(Str(u"caf\u00E9")));
  EXPECT_FALSE(accented->Equals(QK_LITERAL("cafe")));
}

TEST_F(UTF8StringKind, CutOffSequenceFailsLikeDecoding) {
  // E2 opens a three-byte sequence and the input ends after two. Unlike the malformed rows of the
  // table, which decode, this throws.
  const std::string cut = "ab\xE2\x82";
  EXPECT_EQ(testsupport::MessageOf<base::QKIllegalArgument>(
                [&] { QKUTF8String::Create(cut.data(), cut.size()); }),
            "decode failed");
  EXPECT_THROW(QKUTF8String::Create(nullptr, 1), base::QKNullPtr);
}

TEST_F(UTF8StringKind, IsImmutableAndSharesItselfAsCopy) {
  QKRef<IQKString> s = QKUTF8String::Create("abc", 3);
  QKRef<IQKString> copy = base::QKAdopt(s->Copy());
  EXPECT_EQ(copy.Get(), s.Get());
  // Its units, asked for, come from a direct buffer only when it has one.
  EXPECT_EQ(s->CharactersPtrNoCopy(), nullptr);
  QKRef<IQKString> wide = QKUTF8String::Create("\xE2\x82\xAC", 3);
  // Stops the test on null, since the next lines index the buffer, which ends in a zero unit.
  ASSERT_NE(wide->CharactersPtrNoCopy(), nullptr);
  EXPECT_EQ(wide->CharactersPtrNoCopy()[0], 0x20AC);
  EXPECT_EQ(wide->CharactersPtrNoCopy()[1], 0);
  EXPECT_EQ(wide->CharactersPtrNoCopy(), wide->CharactersPtr());
  EXPECT_THROW(s->Get(3), base::QKOutOfRange);
  EXPECT_THROW(wide->Get(-1), base::QKOutOfRange);
}

TEST_F(UTF8StringKind, AdoptsABlockAndZeroesWhatFollowsTheBytes) {
  const std::string text = "hello";
  const std::size_t header = QKUTF8String::HeaderBytes();
  auto *block =
      static_cast<char *>(base::QKMalloc::Malloc(header + QKUTF8String::PaddedBytes(5)));
  // PaddedBytes(5) is 8, so the fill leaves x in the three bytes after "hello". Adopt has to zero
  // them for the checks below to hold.
  std::memset(block + header, 'x', QKUTF8String::PaddedBytes(5));
  std::memcpy(block + header, text.data(), text.size());
  // The block passes to the string, so the test does not free it. The text must already stand
  // HeaderBytes into the block.
  QKRef<IQKString> s = QKUTF8String::Adopt(block, text.size());
  ASSERT_TRUE(IsKept(s));
  auto *kept = static_cast<QKUTF8String *>(s.Get());
  EXPECT_STREQ(kept->Bytes(), "hello");
  for (std::size_t i = text.size(); i < QKUTF8String::PaddedBytes(5); ++i) {
    EXPECT_EQ(kept->Bytes()[i], 0) << i;
  }
  // A block of bytes that are not kept is given back once they are decoded.
  auto *other =
      static_cast<char *>(base::QKMalloc::Malloc(header + QKUTF8String::PaddedBytes(2)));
  // An overlong NUL, so the bytes are decoded, and the two of them give a single U+FFFD.
  std::memcpy(other + header, "\xC0\x80", 2);
  QKRef<IQKString> decoded = QKUTF8String::Adopt(other, 2);
  EXPECT_FALSE(IsKept(decoded));
  EXPECT_EQ(UnitsOf(decoded), std::u16string(1, u'\uFFFD'));
}

// The result is the next multiple of 4 above n, even when n is one already: 3 gives 4, but 4 gives
// 8, as the NUL needs a byte of its own.
TEST(UTF8StringPadding, CoversTheNulAndAWholeWord) {
  const struct {
    std::size_t n, padded;
  } cases[] = {{0, 4}, {1, 4}, {3, 4}, {4, 8}, {5, 8}, {7, 8}, {8, 12}};
  for (const auto &c : cases) EXPECT_EQ(QKUTF8String::PaddedBytes(c.n), c.padded) << c.n;
}

// Threads that ask a shared string for its units at once see one buffer.
TEST(UTF8StringThreads, DecodesOnceForRacingReaders) {
  base::IQKAutoReleasePool *pool = base::IQKAutoReleasePool::Create();
  const std::string text = Repeat("\xC3\xA9", 500);
  QKRef<IQKString> s = QKUTF8String::Create(text.data(), text.size());
  std::atomic<const unsigned short *> seen[4] = {};
  std::vector<std::thread> threads;
  for (auto &slot : seen) {
    // The lambda holds s and its own slot by reference; both outlive the threads because of the
    // joins below.
    threads.emplace_back([&s, &slot] { slot = s->CharactersPtrNoCopy(); });
  }
  for (std::thread &t : threads) t.join();
  // Compared with the pointer this thread gets afterwards, so four matches mean one shared buffer.
  for (auto &slot : seen) EXPECT_EQ(slot.load(), s->CharactersPtrNoCopy());
  EXPECT_EQ(s->Get(499), 0xE9);
  pool->Dispose();
}

}  // namespace
}  // namespace stringtest
}  // namespace qkfoundation
