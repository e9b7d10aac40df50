/*
 * Checks that strings with the same text behave alike however they are stored. Make builds a given
 * text in each storage kind, and the tests loop over kKinds, often pairing every kind with every
 * other, to compare Equals and Hash. Further tests pin exact hash values, show which units the
 * hash reads, and check when copying shares an object and when it takes a snapshot. SCOPED_TRACE
 * with KindName tells which combination failed.
 */
#include <cstring>
#include <string>
#include <vector>

#include "StringTestSupport.h"
#include "base/IQKAllocator.h"
#include "data/IQKMutableString.h"
#include "data/QKStringLiteral.h"
#include "data/UTF16String.h"
#include "impl/QKASCIIWrapper.h"
#include "impl/UTF16Builder.h"

namespace qkfoundation {
namespace stringtest {
namespace {

using data::IQKString;

// A new kind needs an entry here, in KindName, in Make and in kKinds; the loops cover only what
// kKinds lists.
enum class Kind { kUTF16String, kWrapper, kLiteral, kASCIIWrapper, kMutable, kBuilt };

const char *KindName(Kind kind) {
  switch (kind) {
    case Kind::kUTF16String:
      return "UTF16String";
    case Kind::kWrapper:
      return "UTF16Wrapper";
    case Kind::kLiteral:
      return "QKLiteral";
    case Kind::kASCIIWrapper:
      return "QKASCIIWrapper";
    case Kind::kMutable:
      return "MutableString";
    case Kind::kBuilt:
      return "builder hand-over";
  }
  // Reached only by a value outside the enumerators. Having no default case lets a compiler warn
  // when one is left out of the switch.
  return "?";
}

// An autoreleased string of the given kind holding the 7-bit text.
IQKString *Make(Kind kind, const std::string &text) {
  const std::u16string units = Widen(text);
  switch (kind) {
    case Kind::kUTF16String:
      return Str(units);
    case Kind::kWrapper: {
      // The wrapper frees its text through this allocator, so each call needs a block of its own;
      // sharing one between wrappers would free it twice.
      base::IQKAllocator *allocator = base::IQKAllocator::Malloc();
      auto *copy = static_cast<unsigned short *>(allocator->Allocate((units.size() + 1) * 2));
      std::memcpy(copy, Units(units), units.size() * 2);
      return IQKString::Wrap(copy, allocator);
    }
    case Kind::kLiteral:
      // A literal hands out the very pointer it was given, so the bytes must outlive the caller's
      // std::string; hence the detour through Persistent.
      return data::QKStringMakeLiteral(Persistent(text), text.size());
    case Kind::kASCIIWrapper:
      return IQKType::AutoRelease(new impl::QKASCIIWrapper(Persistent(text)));
    case Kind::kMutable:
      // Append returns a reference to the mutable string, so its address is the object to return.
      return &data::IQKMutableString::String(0)->Append(Units(units), units.size());
    case Kind::kBuilt: {
      impl::UTF16BuilderT<255> builder;
      for (char16_t unit : units) builder.AppendChar(unit);
      return builder.ToString(builder.Length());
    }
  }
  return nullptr;
}

const std::vector<Kind> kKinds = {Kind::kUTF16String,  Kind::kWrapper, Kind::kLiteral,
                                  Kind::kASCIIWrapper, Kind::kMutable, Kind::kBuilt};

std::vector<std::string> Texts() {
  std::string lengthy;
  // 300 letters go beyond the 255 that Make gives its builder, and the 17-letter text is one
  // longer than the 8 + 8 units that are hashed.
  for (int i = 0; i < 300; ++i) lengthy += static_cast<char>('a' + i % 26);
  return {"", "a", "appid", "abcdefghijklmnopq", lengthy};
}

class StringKinds : public PoolTest {};

TEST_F(StringKinds, EveryPairingOfKindsIsEqualAndHashesAlike) {
  for (const std::string &text : Texts()) {
    for (Kind left : kKinds) {
      for (Kind right : kKinds) {
        SCOPED_TRACE(std::string(KindName(left)) + " vs " + KindName(right) + " of \"" +
                     text.substr(0, 20) + "\"");
        // Both strings are built anew for each pairing, so the first Hash call below cannot profit
        // from a hash cached in an earlier round.
        IQKString *a = Make(left, text);
        IQKString *b = Make(right, text);
        EXPECT_EQ(a->Length(), static_cast<int>(text.size()));
        // Checked in both directions, because each call dispatches on a different left-hand kind.
        EXPECT_TRUE(a->Equals(b));
        EXPECT_TRUE(b->Equals(a));
        EXPECT_EQ(a->Hash(), b->Hash());
        // Again, now that a UTF16Base may have cached its hash.
        EXPECT_EQ(a->Hash(), b->Hash());
      }
    }
  }
}

TEST_F(StringKinds, DifferentTextsAreNotEqualInAnyPairing) {
  for (Kind left : kKinds) {
    for (Kind right : kKinds) {
      SCOPED_TRACE(std::string(KindName(left)) + " vs " + KindName(right));
      // Same length with a different last unit, then a true prefix, then the empty string: a
      // mismatch in content and two in length.
      EXPECT_FALSE(Make(left, "appid")->Equals(Make(right, "appie")));
      EXPECT_FALSE(Make(left, "app")->Equals(Make(right, "appid")));
      EXPECT_FALSE(Make(left, "appid")->Equals(Make(right, "")));
    }
  }
}

TEST_F(StringKinds, EqualsRejectsNullAndOtherObjects) {
  IQKString *s = Str(u"x");
  EXPECT_FALSE(s->Equals(nullptr));
  // The allocator is an object of another type, so Equals has to check the type before it treats
  // the argument as a string.
  EXPECT_FALSE(s->Equals(base::IQKAllocator::Malloc()));
  EXPECT_TRUE(s->Equals(s));
}

// Comparing kinds with each other would not notice a change that affects them all equally; fixed
// numbers do.
TEST_F(StringKinds, PinnedHashes) {
  struct Case {
    std::string text;
    uint32_t hash;
  } cases[] = {
      {"", 0u},
      {"a", 1062u},
      {"/", 912u},
      {"appid", 1908619891u},
  };
  for (const Case &c : cases) {
    for (Kind kind : kKinds) {
      SCOPED_TRACE(std::string(KindName(kind)) + " of \"" + c.text + "\"");
      EXPECT_EQ(Make(kind, c.text)->Hash(), c.hash);
    }
  }
}

// The text has 17 units: "abcdefgh" is the first eight, "jklmnopq" the last eight, and only "i" at
// index 8 lies between. Changing it leaves the hash alone, while changing index 9 does not. Equals
// must still see both changes, so an equal hash never proves equal text.
TEST_F(StringKinds, OnlyTheFirstAndLastEightUnitsOfALongStringAreHashed) {
  for (Kind kind : kKinds) {
    SCOPED_TRACE(KindName(kind));
    IQKString *original = Make(kind, "abcdefghijklmnopq");
    IQKString *ninthChanged = Make(kind, "abcdefghXjklmnopq");
    IQKString *tenthChanged = Make(kind, "abcdefghiXklmnopq");
    EXPECT_FALSE(original->Equals(ninthChanged));
    EXPECT_EQ(original->Hash(), ninthChanged->Hash());
    EXPECT_NE(original->Hash(), tenthChanged->Hash());
  }
}

TEST_F(StringKinds, ImmutableCopiesShareMutableCopiesSnapshot) {
  IQKString *utf16 = Str(u"abc");
  // Copy returns a reference that the caller owns, and QKAdopt takes it over without adding
  // another. The immutable string returns itself.
  base::QKRef<IQKString> shared = base::QKAdopt(utf16->Copy());
  EXPECT_EQ(shared.Get(), utf16);

  IQKString *literal = QK_LITERAL("abc");
  EXPECT_EQ(literal->Copy(), literal);

  data::IQKMutableString *mutableString = &data::IQKMutableString::String(0)->Append(Str(u"abc"));
  // Building the QKRef from a mutable string takes a snapshot, so the 'd' appended next does not
  // show up in it.
  base::QKRef<IQKString> snapshot(static_cast<IQKString *>(mutableString));
  mutableString->AppendChar('d');
  // Both sides are cast to the same base so that the comparison is between like pointers.
  EXPECT_NE(static_cast<IQKString *>(snapshot), static_cast<IQKString *>(mutableString));
  EXPECT_EQ(UnitsOf(snapshot), u"abc");
  EXPECT_NE(snapshot->CharactersPtrNoCopy(), nullptr);
}

}  // namespace
}  // namespace stringtest
}  // namespace qkfoundation
