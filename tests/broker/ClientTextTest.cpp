// A client's texts as faults and log lines show them: cut on a UTF-8
// boundary, control characters and backslashes escaped, the full length
// noted when cut.

#include <gtest/gtest.h>

#include <string>

#include "ClientText.h"

namespace brokertest {
namespace {

using ostrel::kestro::broker::CutUtf8;
using ostrel::kestro::broker::ForLog;
using ostrel::kestro::broker::kMaxLoggedTextBytes;

TEST(ClientTextTest, CutEndsBeforeASequenceItWouldSplit) {
  struct Case {
    std::string text;
    std::size_t bytes;
    std::string cut;
  } cases[] = {
      {"abc", 5, "abc"},
      {"abc", 3, "abc"},
      {"abcdef", 3, "abc"},
      {"ab\xc3\xa9", 3, "ab"},                       // e acute, two bytes
      {"a\xe2\x82\xac", 3, "a"},                     // euro sign, three bytes
      {"\xf0\x9f\x98\x80x", 4, "\xf0\x9f\x98\x80"},  // four bytes, whole
      {"\xf0\x9f\x98\x80", 2, ""},
      {"", 0, ""},
  };
  for (const Case &c : cases) EXPECT_EQ(CutUtf8(c.text, c.bytes), c.cut) << c.text;
}

TEST(ClientTextTest, LogShowsControlCharactersAndBackslashesEscaped) {
  EXPECT_EQ(ForLog("plain text"), "plain text");
  EXPECT_EQ(ForLog("a\nb\rc\td\x1b"
                   "e\x7f"),
            "a\\x0ab\\x0dc\\x09d\\x1be\\x7f");
  EXPECT_EQ(ForLog("back\\x0a"), "back\\x5cx0a");  // an escape cannot be forged
  EXPECT_EQ(ForLog("caf\xc3\xa9"), "caf\xc3\xa9");
}

TEST(ClientTextTest, LongTextIsCutWithItsLengthNoted) {
  const std::string text(100000, 'z');
  const std::string shown = ForLog(text);
  EXPECT_EQ(shown, std::string(kMaxLoggedTextBytes, 'z') + "...(100000 bytes)");
  EXPECT_EQ(ForLog(std::string(kMaxLoggedTextBytes, 'z')), std::string(kMaxLoggedTextBytes, 'z'));
}

}  // namespace
}  // namespace brokertest
