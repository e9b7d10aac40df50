#include <cstring>
#include <string>
#include <typeinfo>

#include "SerializerTestSupport.h"
#include "base/QKExceptions.h"
#include "data/IQKEncoding.h"
#include "impl/QKUTF8String.h"
#include "io/Serializer.h"

namespace kestro_test {
namespace {

using qkfoundation::IQKType;
using qkfoundation::base::QKIllegalArgument;
using qkfoundation::data::IQKEncoding;
using qkfoundation::data::IQKString;
using qkfoundation::impl::QKUTF8String;
using qkfoundation::io::Serializer;

// A string value on the wire: header, the bytes, then `padding` to a
// multiple of 4.
MemoryChannel::Bytes OnTheWire(const std::string &bytes, uint8_t padding = 0) {
  MemoryChannel::Bytes wire = {0, 0, 0, 4};
  const uint32_t length = static_cast<uint32_t>(bytes.size());
  for (int shift = 24; shift >= 0; shift -= 8) wire.push_back(static_cast<uint8_t>(length >> shift));
  wire.insert(wire.end(), bytes.begin(), bytes.end());
  while (wire.size() % 4) wire.push_back(padding);
  return wire;
}

bool IsKept(IQKType *value) {
  return typeid(*value) == typeid(QKUTF8String);
}

struct Case {
  const char *name;
  std::string bytes;
};

TEST_F(SerializerTest, StringsReadKeepTheirBytesAndGoBackOutUnchanged) {
  const Case cases[] = {
      {"empty", ""},
      {"ascii", "kestro.SuiteMessage.x"},
      {"latin-1 letter", "caf\xC3\xA9"},
      {"bmp", "\xE2\x82\xAC"},
      {"surrogate pair", "\xF0\x9F\x98\x80!"},
      {"lone surrogate", "\xED\xA0\xBD"},
      {"513 bytes", std::string(510, 'x') + "\xE2\x82\xAC"},
      {"over the first reading block",
       std::string(Serializer::kFirstChunk + 5, 'd') + "\xC3\xA9"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Whatever the peer put into the padding, none of it comes back.
    const MemoryChannel::Bytes wire = OnTheWire(c.bytes, 0xAB);
    channel_->maxRead = 4096;
    IQKType *value = Read(wire);
    channel_->maxRead = 0;
    ASSERT_TRUE(IsKept(value));
    auto *string = static_cast<IQKString *>(value);
    EXPECT_TRUE(string->Equals(IQKString::UTF8String(c.bytes.data(), c.bytes.size())));
    EXPECT_EQ(std::string(string->UTF8String()), c.bytes);
    EXPECT_EQ(Write(value), OnTheWire(c.bytes));
  }
}

TEST_F(SerializerTest, StringsThatDecodeToOtherUnitsAreReadAsDecoded) {
  const struct {
    const char *name;
    std::string bytes;
    std::string written;  // the UTF-8 of what they decode to
  } cases[] = {
      {"overlong NUL", "a\xC0\x80", "a\xEF\xBF\xBD"},
      {"stray continuation", "\x80z", "\xEF\xBF\xBDz"},
      {"high and low surrogate forms", "\xED\xA0\xBD\xED\xB8\x80", "\xF0\x9F\x98\x80"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", "\xEF\xBF\xBD"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    IQKType *value = Read(OnTheWire(c.bytes));
    EXPECT_FALSE(IsKept(value));
    auto *string = static_cast<IQKString *>(value);
    EXPECT_TRUE(string->Equals(IQKString::UTF8String(c.bytes.data(), c.bytes.size())));
    EXPECT_EQ(Write(value), OnTheWire(c.written));
  }
}

TEST_F(SerializerTest, StringCutOffInsideACharacterIsRefused) {
  EXPECT_EQ(ReadFailure<QKIllegalArgument>(OnTheWire("ab\xE2\x82")), "decode failed");
  EXPECT_EQ(ReadFailure<QKIllegalArgument>(
                OnTheWire(std::string(Serializer::kFirstChunk * 2, 'x') + "\xF0\x9F")),
            "decode failed");
}

// A string built from units goes out as the same bytes as the kept string
// read back from them.
TEST_F(SerializerTest, StringsOfUnitsAndKeptStringsWriteAlike) {
  const std::u16string texts[] = {u"", u"abc", u"\u00E9t\u00E9", u"\U0001F600", u"\xD83D",
                                  std::u16string(600, u'\u20AC')};
  for (const std::u16string &text : texts) {
    IQKString *units =
        IQKString::String(reinterpret_cast<const unsigned short *>(text.data()), text.size());
    const MemoryChannel::Bytes written = Write(units);
    IQKType *read = Read(written);
    EXPECT_TRUE(IsKept(read));
    EXPECT_TRUE(units->Equals(read));
    EXPECT_EQ(Write(read), written);
  }
}

}  // namespace
}  // namespace kestro_test
