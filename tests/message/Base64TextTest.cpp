#include <string>

#include <gtest/gtest.h>

#include "Messages/Base64Text.h"

namespace {

using ostrel::kestro::impl::DecodeBase64;
using ostrel::kestro::impl::DecodeBase64Text;
using ostrel::kestro::impl::DecodedBase64Size;
using ostrel::kestro::impl::EncodeBase64;
using ostrel::kestro::impl::EncodeBase64Text;

// DecodeBase64 into a buffer of exactly the decoded size and one byte more,
// with guards on both sides that must stay untouched.
std::string Decoded(const std::string &text) {
  const std::size_t size = DecodedBase64Size(text.data(), text.size());
  std::string buffer(size + 3, '#');
  const std::size_t written = DecodeBase64(text.data(), text.size(), &buffer[1]);
  EXPECT_EQ(written, size) << text;
  EXPECT_EQ(buffer.front(), '#');
  EXPECT_EQ(buffer.back(), '#');
  return buffer.substr(1, written);
}

TEST(Base64Text, EncodesRfc4648VectorsWithTrailingLineFeed) {
  const struct {
    const char *bytes;
    const char *text;
  } cases[] = {{"", "\n"},
               {"f", "Zg==\n"},
               {"fo", "Zm8=\n"},
               {"foo", "Zm9v\n"},
               {"foob", "Zm9vYg==\n"},
               {"fooba", "Zm9vYmE=\n"},
               {"foobar", "Zm9vYmFy\n"}};
  for (const auto &c : cases) {
    EXPECT_EQ(EncodeBase64Text(c.bytes), c.text) << c.bytes;
    EXPECT_EQ(DecodeBase64Text(c.text), c.bytes) << c.text;
  }
}

TEST(Base64Text, BreaksLinesAfter72Characters) {
  const std::string text54 = EncodeBase64Text(std::string(54, '\0'));
  EXPECT_EQ(text54, std::string(72, 'A') + "\n\n");
  const std::string text55 = EncodeBase64Text(std::string(55, '\0'));
  EXPECT_EQ(text55, std::string(72, 'A') + "\nAA==\n");
  // Longer than one coder buffer: lines of 72 all through.
  const std::string long_text = EncodeBase64Text(std::string(3000, '\x01'));
  std::size_t start = 0;
  for (std::size_t end; (end = long_text.find('\n', start)) != std::string::npos; start = end + 1) {
    if (end + 1 < long_text.size()) {
      EXPECT_EQ(end - start, 72u);
    }
  }
  EXPECT_EQ(start, long_text.size());
}

TEST(Base64Text, DecoderSkipsBytesOutsideTheAlphabet) {
  EXPECT_EQ(DecodeBase64Text("Zm9v\nYmFy"), "foobar");
  EXPECT_EQ(DecodeBase64Text(" Z m 9 v Y m F y "), "foobar");
  EXPECT_EQ(DecodeBase64Text("Zm9v=Ym*F\xffy"), "foobar");
  EXPECT_EQ(DecodeBase64Text("Zm9vYg"), "foob");    // partial group of two
  EXPECT_EQ(DecodeBase64Text("Zm9vYmE"), "fooba");  // partial group of three
  EXPECT_EQ(DecodeBase64Text("Zm9vY"), "foo");      // a single final character
  EXPECT_EQ(DecodeBase64Text(""), "");
  EXPECT_EQ(DecodeBase64Text("!!!"), "");
}

TEST(Base64Text, EveryByteValueRoundTrips) {
  std::string bytes;
  for (int repeat = 0; repeat < 20; ++repeat) {
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  }
  EXPECT_EQ(DecodeBase64Text(EncodeBase64Text(bytes)), bytes);
}

TEST(Base64Text, BlockCodersGiveWhatTheStreamAdaptorsGive) {
  // Every length across a few lines and the stream coders' buffer, NUL bytes
  // included.
  std::string bytes;
  for (std::size_t length = 0; length <= 1100; ++length) {
    const std::string encoded = EncodeBase64(bytes.data(), bytes.size());
    ASSERT_EQ(encoded, EncodeBase64Text(bytes)) << length;
    ASSERT_EQ(Decoded(encoded), bytes) << length;
    bytes += static_cast<char>(length * 7);
  }
  const char *texts[] = {"",        "Zm9v\nYmFy", " Z m 9 v Y m F y ", "Zm9v=Ym*F\xffy", "Zm9vYg",
                         "Zm9vYmE", "Zm9vY",        "!!!",               "====",           "QQ==QQ=="};
  for (const char *text : texts) EXPECT_EQ(Decoded(text), DecodeBase64Text(text)) << text;
  EXPECT_EQ(Decoded(std::string("Zm9v\0YmFy", 9)), "foobar");
}

}  // namespace
