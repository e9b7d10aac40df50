#include <gtest/gtest.h>

#include "FormatTestSupport.h"
#include "base/QKExceptions.h"
#include "util/QKURLEncoder.h"

using qkfoundation::base::QKIllegalArgument;
using qkfoundation::base::QKNullPtr;
using qkfoundation::util::QKURLEncoder;

namespace formattest {

class URLEncoderTest : public PoolTest {};

TEST_F(URLEncoderTest, Encode) {
  EXPECT_EQ(Units(QKURLEncoder::Encode("a b/~", false)), u"a%20b%2f~");
  EXPECT_EQ(Units(QKURLEncoder::Encode("a b/~", true)), u"a+b%2f~");
  EXPECT_EQ(Units(QKURLEncoder::Encode("Az09-._~", false)), u"Az09-._~");
  EXPECT_EQ(Units(QKURLEncoder::Encode("\xc3\xa9%+", false)), u"%c3%a9%25%2b");
  EXPECT_EQ(Units(QKURLEncoder::Encode("", false)), u"");
  EXPECT_THROW(QKURLEncoder::Encode(nullptr, false), QKNullPtr);
}

struct UrlDecodeCase {
  const char *text;
  std::u16string expected;
};

TEST_F(URLEncoderTest, DecodeTable) {
  const UrlDecodeCase cases[] = {
      {"a+b%2F", u"a b/"},
      {"%C3%a9", u"\u00e9"},
      {"100%", u"100%"},
      {"%4", u"%4"},
      {"%zz", u"%zz"},
      {"%4g", u"%4g"},
      {"% 1", u"% 1"},
      {"%-1", u"%-1"},
      {"%%41", u"%A"},
      {"a%00b", std::u16string(u"a\0b", 3)},
      {"%00", std::u16string(1, u'\0')},
      {"", u""},
  };
  for (const UrlDecodeCase &c : cases) {
    EXPECT_EQ(Units(QKURLEncoder::Decode(c.text)), c.expected) << c.text;
  }
}

TEST_F(URLEncoderTest, DecodeFailures) {
  EXPECT_THROW(QKURLEncoder::Decode(nullptr), QKNullPtr);
  // An incomplete UTF-8 sequence at the end cannot be read.
  EXPECT_THROW(QKURLEncoder::Decode("%E2%82"), QKIllegalArgument);
}

}  // namespace formattest
