#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "FormatTestSupport.h"
#include "data/IQKEncoding.h"
#include "impl/UTF8Encoding.h"

using qkfoundation::IQKType;
using qkfoundation::data::IQKEncoding;
using qkfoundation::data::IQKString;

namespace formattest {

using Bytes = std::vector<uint8_t>;
using Units16 = std::vector<uint16_t>;

struct EncodeCase {
  const char *name;
  IQKEncoding *(*codec)();
  Units16 source;
  uint8_t loss;
  std::size_t capacity;
  Bytes expected;
  std::size_t consumed;
};

TEST(Encodings, EncodeTable) {
  const EncodeCase cases[] = {
      {"ascii lenient", IQKEncoding::ASCII, {0x61, 0xE9}, '?', 8, {0x61, '?'}, 2},
      {"ascii strict stops", IQKEncoding::ASCII, {0x61, 0xE9}, 0, 8, {0x61}, 1},
      {"ascii capacity", IQKEncoding::ASCII, {0x61, 0x62, 0x63}, 0, 2, {0x61, 0x62}, 2},
      {"ascii lenient capacity", IQKEncoding::ASCII, {0xE9, 0xE9}, '?', 1, {'?'}, 1},
      {"ascii nothing", IQKEncoding::ASCII, {}, 0, 8, {}, 0},
      {"latin-1", IQKEncoding::ISO_Latin_1, {0xE9}, 0, 8, {0xE9}, 1},
      {"latin-1 strict euro", IQKEncoding::ISO_Latin_1, {0x20AC}, 0, 8, {}, 0},
      {"latin-1 pair lenient", IQKEncoding::ISO_Latin_1, {0xD83D, 0xDE00}, '?', 8, {'?', '?'}, 2},
      {"utf-8 pair", IQKEncoding::UTF8, {0xD83D, 0xDE00}, 0, 8, {0xF0, 0x9F, 0x98, 0x80}, 2},
      {"utf-8 lone low", IQKEncoding::UTF8, {0xDC00}, 0, 8, {0xED, 0xB0, 0x80}, 1},
      {"utf-8 lone high at end", IQKEncoding::UTF8, {0xD83D}, 0, 8, {0xED, 0xA0, 0xBD}, 1},
      {"utf-8 reversed pair",
       IQKEncoding::UTF8,
       {0xDE00, 0xD83D},
       0,
       8,
       {0xED, 0xB8, 0x80, 0xED, 0xA0, 0xBD},
       2},
      {"utf-8 3 left for 4", IQKEncoding::UTF8, {0x41, 0xD83D, 0xDE00}, 0, 4, {0x41}, 1},
      {"utf-8 exact fit", IQKEncoding::UTF8, {0x41, 0xE9}, 0, 3, {0x41, 0xC3, 0xA9}, 2},
      {"utf-8 one short", IQKEncoding::UTF8, {0x41, 0xE9}, 0, 2, {0x41}, 1},
      {"utf-8 capacity 0", IQKEncoding::UTF8, {0x41}, 0, 0, {}, 0},
      {"utf-8 three bytes", IQKEncoding::UTF8, {0x20AC}, 0, 8, {0xE2, 0x82, 0xAC}, 1},
      {"utf-16", IQKEncoding::UTF16, {0x41}, 0, 8, {0x41, 0x00}, 1},
      {"utf-16 odd capacity", IQKEncoding::UTF16, {0x41, 0x42}, 0, 3, {0x41, 0x00}, 1},
      {"utf-16be", IQKEncoding::UTF16BE, {0x41, 0x20AC}, 0, 8, {0x00, 0x41, 0x20, 0xAC}, 2},
  };
  for (const EncodeCase &c : cases) {
    Bytes out(c.capacity + 4, 0xEE);
    std::size_t written = 99;
    const std::size_t consumed = c.codec()->Encode(c.source.data(), c.source.size(), c.loss,
                                                   out.data(), c.capacity, written);
    EXPECT_EQ(consumed, c.consumed) << c.name;
    ASSERT_EQ(written, c.expected.size()) << c.name;
    EXPECT_EQ(Bytes(out.begin(), out.begin() + written), c.expected) << c.name;
    EXPECT_EQ(out[c.capacity], 0xEE) << c.name << ": wrote past the capacity";
  }
}

struct DecodeCase {
  const char *name;
  IQKEncoding *(*codec)();
  Bytes source;
  std::size_t capacity;
  Units16 expected;
  std::size_t consumed;
};

TEST(Encodings, DecodeTable) {
  const DecodeCase cases[] = {
      {"ascii reads latin-1", IQKEncoding::ASCII, {0xE9}, 8, {0xE9}, 1},
      {"ascii capacity", IQKEncoding::ASCII, {0x41, 0x42, 0x43}, 2, {0x41, 0x42}, 2},
      {"utf-8 four bytes", IQKEncoding::UTF8, {0xF0, 0x9F, 0x98, 0x80}, 8, {0xD83D, 0xDE00}, 4},
      {"utf-8 pair needs two units", IQKEncoding::UTF8, {0xF0, 0x9F, 0x98, 0x80}, 1, {}, 0},
      {"utf-8 two bytes", IQKEncoding::UTF8, {0xC3, 0xA9}, 8, {0xE9}, 2},
      {"utf-8 cut at the end", IQKEncoding::UTF8, {0xE2, 0x82}, 8, {}, 0},
      {"utf-8 cut after text", IQKEncoding::UTF8, {0x41, 0xE2, 0x82}, 8, {0x41}, 1},
      {"utf-8 capacity", IQKEncoding::UTF8, {0x41, 0x42, 0x43}, 2, {0x41, 0x42}, 2},
      {"utf-8 five-byte form", IQKEncoding::UTF8, {0xF8, 0x88, 0x80, 0x80, 0x80}, 8, {0xFFFD}, 5},
      {"utf-8 above U+10FFFF", IQKEncoding::UTF8, {0xF4, 0x90, 0x80, 0x80}, 8, {0xFFFD}, 4},
      {"utf-8 overlong NUL", IQKEncoding::UTF8, {0xC0, 0x80, 0x41}, 8, {0xFFFD, 0x41}, 3},
      {"utf-8 overlong slash", IQKEncoding::UTF8, {0xE0, 0x80, 0xAF}, 8, {0xFFFD}, 3},
      {"utf-8 overlong four", IQKEncoding::UTF8, {0xF0, 0x80, 0x80, 0x80}, 8, {0xFFFD}, 4},
      {"utf-8 bad continuation keeps the next",
       IQKEncoding::UTF8,
       {0xE2, 0x41, 0x42},
       8,
       {0xFFFD, 0x41, 0x42},
       3},
      {"utf-8 bad third byte", IQKEncoding::UTF8, {0xE2, 0x82, 0x41}, 8, {0xFFFD, 0x41}, 3},
      {"utf-8 bad byte before the end",
       IQKEncoding::UTF8,
       {0xF0, 0x9F, 0x41},
       8,
       {0xFFFD, 0x41},
       3},
      {"utf-8 lead after lead", IQKEncoding::UTF8, {0xC3, 0xC3, 0xA9}, 8, {0xFFFD, 0xE9}, 3},
      {"utf-8 stray continuation", IQKEncoding::UTF8, {0x80, 0x41}, 8, {0xFFFD, 0x41}, 2},
      {"utf-8 surrogate form kept", IQKEncoding::UTF8, {0xED, 0xA0, 0x80}, 8, {0xD800}, 3},
      {"utf-8 surrogate forms pair up",
       IQKEncoding::UTF8,
       {0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80},
       8,
       {0xD83D, 0xDE00},
       6},
      {"utf-16 odd byte left", IQKEncoding::UTF16, {0x41, 0x00, 0x42}, 8, {0x41}, 2},
      {"utf-16 capacity", IQKEncoding::UTF16, {0x41, 0x00, 0x42, 0x00}, 1, {0x41}, 2},
      {"utf-16be", IQKEncoding::UTF16BE, {0x00, 0x41, 0x20, 0xAC}, 8, {0x41, 0x20AC}, 4},
  };
  for (const DecodeCase &c : cases) {
    Units16 out(c.capacity + 2, 0xEEEE);
    std::size_t written = 99;
    const std::size_t consumed =
        c.codec()->Decode(c.source.data(), c.source.size(), out.data(), c.capacity, written);
    EXPECT_EQ(consumed, c.consumed) << c.name;
    ASSERT_EQ(written, c.expected.size()) << c.name;
    EXPECT_EQ(Units16(out.begin(), out.begin() + written), c.expected) << c.name;
    EXPECT_EQ(out[c.capacity], 0xEEEE) << c.name << ": wrote past the capacity";
    // The preflight counts what an unlimited decode writes.
    std::size_t all = 0;
    c.codec()->Decode(c.source.data(), c.source.size(), nullptr, SIZE_MAX, all);
    EXPECT_EQ(c.codec()->DecodePreflight(c.source.data(), c.source.size()), all) << c.name;
  }
}

TEST(Encodings, Preflights) {
  const uint16_t units[] = {0x41, 0xD83D, 0xDE00};
  const uint8_t bytes[5] = {};
  EXPECT_EQ(IQKEncoding::UTF16()->EncodePreflight(units, 3, 0), 6u);
  EXPECT_EQ(IQKEncoding::UTF16()->DecodePreflight(bytes, 5), 2u);
  EXPECT_EQ(IQKEncoding::UTF8()->EncodePreflight(units, 3, 0), 5u);
  EXPECT_EQ(IQKEncoding::ASCII()->EncodePreflight(units, 3, '?'), 3u);
  EXPECT_EQ(IQKEncoding::ASCII()->EncodePreflight(units, 3, 0), 1u);
}

// Any units, unpaired surrogates included, survive UTF-8 and back.
// UTF-8 Encode takes runs of 7-bit units a block at a time; the results,
// counts and stopping points included, are those of encoding one code point
// at a time, for every capacity and with or without a destination.
TEST(Encodings, Utf8RunsEncodeLikeOneCodePointAtATime) {
  auto repeat = [](const Units16 &piece, int times) {
    Units16 out;
    for (int i = 0; i < times; ++i) out.insert(out.end(), piece.begin(), piece.end());
    return out;
  };
  Units16 ascii40 = repeat({0x61}, 40);
  Units16 tail = ascii40;
  tail.insert(tail.end(), {0xE9, 0x62, 0xD83D, 0xDE00, 0x63, 0xD83D});
  const struct {
    const char *name;
    Units16 units;
  } cases[] = {
      {"ascii of 40", ascii40},
      {"ascii, then wider ones", tail},
      {"wide in the middle of a block", repeat({0x61, 0x62, 0x63, 0x20AC}, 12)},
      {"pair straddling a block", [&]() {
         Units16 u = repeat({0x61}, 15);
         u.insert(u.end(), {0xD83D, 0xDE00, 0x61});
         return u;
       }()},
      {"a unit of 0x80 right after a block", [&]() {
         Units16 u = repeat({0x7F}, 16);
         u.push_back(0x80);
         return u;
       }()},
      {"high bits only above 7 bits", repeat({0x100, 0x41}, 10)},
  };
  IQKEncoding *utf8 = IQKEncoding::UTF8();
  for (const auto &c : cases) {
    for (std::size_t capacity = 0; capacity <= c.units.size() * 3 + 2; ++capacity) {
      SCOPED_TRACE(std::string(c.name) + ", capacity " + std::to_string(capacity));
      Bytes fast(capacity + 1, 0xEE), slow(capacity + 1, 0xEE);
      std::size_t fastWritten = 99, slowWritten = 99;
      const std::size_t fastUnits =
          utf8->Encode(c.units.data(), c.units.size(), 0, fast.data(), capacity, fastWritten);
      const std::size_t slowUnits = qkfoundation::impl::UTF8::EncodeByCodePoint(
          c.units.data(), c.units.size(), slow.data(), capacity, slowWritten);
      ASSERT_EQ(fastUnits, slowUnits);
      ASSERT_EQ(fastWritten, slowWritten);
      ASSERT_EQ(fast, slow);
      // Counting only.
      const std::size_t countUnits =
          utf8->Encode(c.units.data(), c.units.size(), 0, nullptr, capacity, fastWritten);
      const std::size_t slowCountUnits = qkfoundation::impl::UTF8::EncodeByCodePoint(
          c.units.data(), c.units.size(), nullptr, capacity, slowWritten);
      ASSERT_EQ(countUnits, slowCountUnits);
      ASSERT_EQ(fastWritten, slowWritten);
    }
  }
}

TEST(Encodings, Utf8RoundTripOfAnyUnits) {
  const uint16_t interesting[] = {0x0000, 0x0041, 0x007F, 0x0080, 0x07FF, 0x0800, 0xD7FF,
                                  0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xE000, 0xFFFD, 0xFFFF};
  const std::size_t kinds = sizeof interesting / sizeof interesting[0];
  IQKEncoding *utf8 = IQKEncoding::UTF8();
  uint32_t seed = 12345;
  for (int run = 0; run < 500; ++run) {
    Units16 source;
    for (int i = 0; i < 12; ++i) {
      seed = seed * 1103515245u + 12345u;
      source.push_back(interesting[(seed >> 16) % kinds]);
    }
    Bytes encoded(utf8->MaxBytesForChars(source.size()));
    std::size_t written = 0;
    ASSERT_EQ(
        utf8->Encode(source.data(), source.size(), 0, encoded.data(), encoded.size(), written),
        source.size());
    Units16 decoded(source.size() + 1);
    std::size_t units = 0;
    ASSERT_EQ(utf8->Decode(encoded.data(), written, decoded.data(), decoded.size(), units),
              written);
    decoded.resize(units);
    ASSERT_EQ(decoded, source) << "run " << run;
  }
}

struct CodecFacts {
  IQKEncoding *(*codec)();
  const char16_t *name;
  std::size_t maxBytesFor10;
  bool asciiSuperset;
  bool unicode;
  uint32_t maxCodePoint;
};

class EncodingsDescribed : public PoolTest {};

TEST_F(EncodingsDescribed, FactsTable) {
  const CodecFacts cases[] = {
      {IQKEncoding::ASCII, u"US-ASCII", 10, true, false, 127},
      {IQKEncoding::ISO_Latin_1, u"ISO-8859-1", 10, true, false, 255},
      {IQKEncoding::UTF8, u"UTF-8", 30, true, true, 0x10FFFF},
      {IQKEncoding::UTF16LE, u"UTF-16LE", 20, false, true, 0x10FFFF},
      {IQKEncoding::UTF16BE, u"UTF-16BE", 20, false, true, 0x10FFFF},
  };
  for (const CodecFacts &c : cases) {
    IQKEncoding *codec = c.codec();
    EXPECT_EQ(codec, c.codec()) << "one instance";
    EXPECT_EQ(IQKType::RetainCount(codec), 666);
    EXPECT_EQ(Units(codec->GetName()), c.name);
    EXPECT_EQ(Units(IQKString::Format("%@", static_cast<IQKType *>(codec))), c.name);
    EXPECT_EQ(codec->MaxBytesForChars(10), c.maxBytesFor10);
    EXPECT_EQ(codec->IsASCIISuperset(), c.asciiSuperset);
    EXPECT_EQ(codec->IsUnicode(), c.unicode);
    EXPECT_EQ(codec->MaxValidCodePoint(), c.maxCodePoint);
  }
  EXPECT_EQ(IQKEncoding::UTF16(), IQKEncoding::UTF16LE());
}

}  // namespace formattest
