/*
 * Checks the helpers that message classes use for owned texts, end point arrays, enum names and
 * XML. The setters replace a field through a pointer to it, so the small structs here own such a
 * field and free it when a test ends. A null source clears a field, and a null destination is
 * ignored. Enum conversions have no error result but fall back to a default. The XML tests cover
 * parsing into a caller's document and collecting end points from an element.
 */
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MessageTestSupport.h"
#include "Messages/KestroMessageCommon.h"
#include "Messages/XmlDocument.h"

namespace {

using ostrel::kestro::api5::BASE64;
using ostrel::kestro::api5::EncodingFormat;
using ostrel::kestro::api5::EndPoint;
using ostrel::kestro::api5::HOST;
using ostrel::kestro::api5::INVALID_ENDPOINT;
using ostrel::kestro::api5::KVL9_BASE64;
using ostrel::kestro::api5::MessageScope;
using ostrel::kestro::api5::SUITE;
using ostrel::kestro::impl::KestroMessageCommon;
using ostrel::kestro::impl::XmlDocument;

// An owned text field as the message classes hold them.
struct Field {
  // Must start as null, because SetString replaces whatever the field already holds.
  char *text = nullptr;
  // Freed with delete[], so the setters have to allocate with new[]. A null field is fine here.
  ~Field() { delete[] text; }
};

TEST(KestroMessageCommonStrings, SetStringCopiesWithNul) {
  Field field;
  KestroMessageCommon::SetString("abc", &field.text);
  ASSERT_NE(field.text, nullptr);
  EXPECT_STREQ(field.text, "abc");
  // An empty text is a real one-byte string, while the null source below leaves the field null.
  // Callers can tell the two apart.
  KestroMessageCommon::SetString("", &field.text);
  ASSERT_NE(field.text, nullptr);
  EXPECT_STREQ(field.text, "");
  KestroMessageCommon::SetString(nullptr, &field.text);
  EXPECT_EQ(field.text, nullptr);
  KestroMessageCommon::SetString("x", nullptr);
}

TEST(KestroMessageCommonStrings, SetStringTakesItsOwnFieldSafely) {
  Field field;
  KestroMessageCommon::SetString("same", &field.text);
  // Source and destination are the same buffer. The copy has to be made before the old text is
  // freed, or it would read freed memory.
  KestroMessageCommon::SetString(field.text, &field.text);
  EXPECT_STREQ(field.text, "same");
  // The source may also point into the middle of the old text: from "same", two characters
  // starting at index 1 are "am".
  KestroMessageCommon::SetString(field.text + 1, 2, &field.text);
  EXPECT_STREQ(field.text, "am");
}

TEST(KestroMessageCommonStrings, SizedSetStringTerminatesTheCopy) {
  Field field;
  // Only the given length may be relied on here, and the setter has to add the end itself.
  const char bytes[] = {'a', 'b', 'c', 'd'};  // no NUL of its own
  KestroMessageCommon::SetString(bytes, 3, &field.text);
  ASSERT_NE(field.text, nullptr);
  EXPECT_EQ(std::strlen(field.text), 3u);
  EXPECT_STREQ(field.text, "abc");
  // Length 0 clears the field to null, unlike the unsized form, which stores "" for an empty text.
  KestroMessageCommon::SetString(bytes, 0, &field.text);
  EXPECT_EQ(field.text, nullptr);
  KestroMessageCommon::SetString(nullptr, 3, &field.text);
  EXPECT_EQ(field.text, nullptr);
}

TEST(KestroMessageCommonStrings, GetStringAndSize) {
  // Filled with a visible character, so it shows which bytes a call has written.
  char buffer[8] = "zzzzzzz";
  KestroMessageCommon::GetString(buffer, nullptr);
  EXPECT_STREQ(buffer, "");
  KestroMessageCommon::GetString(buffer, "hey");
  EXPECT_STREQ(buffer, "hey");
  KestroMessageCommon::GetString(nullptr, "hey");

  std::memset(buffer, 'z', sizeof buffer);
  KestroMessageCommon::GetString(buffer, "abcdef", 3);
  // The sized form copies exactly three bytes and adds no NUL, so the fourth byte is still 'z'.
  // The length is given to std::string because the buffer has no NUL at this point.
  EXPECT_EQ(std::string(buffer, 4), "abcz");
  // With length 0, or a null source, the first byte does become NUL, so the buffer reads as empty.
  KestroMessageCommon::GetString(buffer, "abc", 0);
  EXPECT_EQ(buffer[0], '\0');
  KestroMessageCommon::GetString(buffer, nullptr, 5);
  EXPECT_EQ(buffer[0], '\0');

  // The flag says whether the NUL is counted. A null text counts as an empty one, which gives 1 or
  // 0, and "four" gives 5 or 4.
  EXPECT_EQ(KestroMessageCommon::GetStringSize(nullptr, true), 1u);
  EXPECT_EQ(KestroMessageCommon::GetStringSize(nullptr, false), 0u);
  EXPECT_EQ(KestroMessageCommon::GetStringSize("four", true), 5u);
  EXPECT_EQ(KestroMessageCommon::GetStringSize("four", false), 4u);
  EXPECT_EQ(KestroMessageCommon::GetStlString(nullptr), "");
  EXPECT_EQ(KestroMessageCommon::GetStlString("s"), "s");
}

// Owns an array of end points the way Field owns a text, so SetEndPoints must allocate with new[].
struct EndPointArray {
  EndPoint *array = nullptr;
  ~EndPointArray() { delete[] array; }
};

// Sets the ID only; the other two texts keep the defaults of a new end point.
EndPoint Named(const char *id) {
  EndPoint endPoint;
  endPoint.SetId(id);
  return endPoint;
}

TEST(KestroMessageCommonEndPoints, SetAndGet) {
  const EndPoint source[] = {Named("a"), Named("b"), Named("c")};
  EndPointArray field;
  KestroMessageCommon::SetEndPoints(source, 3, &field.array);
  ASSERT_NE(field.array, nullptr);
  EndPoint copied[3];
  KestroMessageCommon::GetEndPoints(copied, field.array, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(copied[i], source[i]);

  // Neither a null destination nor a null source may be touched; these two calls only have to
  // return.
  KestroMessageCommon::GetEndPoints(nullptr, field.array, 3);
  KestroMessageCommon::GetEndPoints(copied, nullptr, 3);

  // A null source clears the field even with a count of 3, and so does a count of 0 with a valid
  // source.
  KestroMessageCommon::SetEndPoints(nullptr, 3, &field.array);
  EXPECT_EQ(field.array, nullptr);
  KestroMessageCommon::SetEndPoints(source, 0, &field.array);
  EXPECT_EQ(field.array, nullptr);
  KestroMessageCommon::SetEndPoints(source, 3, nullptr);
}

TEST(KestroMessageCommonEndPoints, SetFromItsOwnArray) {
  const EndPoint source[] = {Named("a"), Named("b")};
  EndPointArray field;
  KestroMessageCommon::SetEndPoints(source, 2, &field.array);
  // The new array is made before the old one is freed.
  KestroMessageCommon::SetEndPoints(field.array, 2, &field.array);
  ASSERT_NE(field.array, nullptr);
  EXPECT_EQ(field.array[0], source[0]);
  EXPECT_EQ(field.array[1], source[1]);
  // The source is the second element of the old array. The new array has one element, which must
  // equal "b".
  KestroMessageCommon::SetEndPoints(field.array + 1, 1, &field.array);
  EXPECT_EQ(field.array[0], source[1]);
}

TEST(KestroMessageCommonTexts, Scope) {
  // The last two values name no known scope and are expected to read as SUITE.
  const struct {
    MessageScope scope;
    const char *text;
  } cases[] = {{SUITE, "SUITE"},
               {HOST, "HOST"},
               {static_cast<MessageScope>(2), "SUITE"},
               {static_cast<MessageScope>(-1), "SUITE"}};
  for (const auto &c : cases) {
    // The size includes the NUL, so it can be used directly to allocate the buffer for ToScopeStr.
    EXPECT_EQ(KestroMessageCommon::GetScopeStrSize(c.scope), std::strlen(c.text) + 1);
    EXPECT_EQ(kestro_test::Exact(KestroMessageCommon::GetScopeStrSize(c.scope),
                                 [&](char *out) { KestroMessageCommon::ToScopeStr(c.scope, out); }),
              c.text);
  }
  KestroMessageCommon::ToScopeStr(HOST, nullptr);
}

TEST(KestroMessageCommonTexts, EncodingFormat) {
  const struct {
    EncodingFormat format;
    const char *text;
  } cases[] = {
      {BASE64, "BASE64"}, {KVL9_BASE64, "KVL9_BASE64"}, {static_cast<EncodingFormat>(7), "BASE64"}};
  // The size function and the writer are checked together, so they must choose the same name even
  // for the unknown value 7.
  for (const auto &c : cases) {
    EXPECT_EQ(kestro_test::Exact(
                  KestroMessageCommon::GetEncodingFormatStrSize(c.format),
                  [&](char *out) { KestroMessageCommon::ToEncodingFormatStr(c.format, out); }),
              c.text);
  }
  // "KVL9_BASE64" has 11 characters and "BASE64" has 6, each plus the NUL.
  EXPECT_EQ(KestroMessageCommon::GetEncodingFormatStrSize(KVL9_BASE64), 12u);
  EXPECT_EQ(KestroMessageCommon::GetEncodingFormatStrSize(BASE64), 7u);
}

TEST(KestroMessageCommonTexts, StringToEncodingFormatIsExact) {
  EXPECT_EQ(KestroMessageCommon::StringToEncodingFormat("KVL9_BASE64"), KVL9_BASE64);
  // Case and blanks matter. Any text without an exact match gives BASE64, so the result does not
  // tell "BASE64" from an unknown name.
  for (const char *text : {"kvl9_base64", " KVL9_BASE64", "KVL9_BASE64 ", "BASE64", "", "x"}) {
    EXPECT_EQ(KestroMessageCommon::StringToEncodingFormat(text), BASE64) << text;
  }
  EXPECT_EQ(KestroMessageCommon::StringToEncodingFormat(nullptr), BASE64);
}

TEST(KestroMessageCommonXml, ParseXml) {
  // A rapidxml document carries a large memory pool inside itself, so it is put on the heap and
  // not on the stack.
  auto doc = std::make_unique<rapidxml::xml_document<char>>();
  // Rapidxml nodes point into the text they were parsed from, so the buffer has to outlive every
  // use of the nodes.
  std::vector<char> buffer;
  EXPECT_FALSE(KestroMessageCommon::ParseXml(*doc, nullptr, buffer));
  // Empty text parses successfully but gives no element, while null is a failure. Callers must
  // therefore still check for a missing node.
  ASSERT_TRUE(KestroMessageCommon::ParseXml(*doc, "", buffer));
  EXPECT_EQ(doc->first_node(), nullptr);
  // The same document and buffer are used again, and more than one top-level element is accepted.
  ASSERT_TRUE(KestroMessageCommon::ParseXml(*doc, "<a>1</a> <b/>", buffer));
  ASSERT_NE(doc->first_node("b"), nullptr);
  EXPECT_STREQ(doc->first_node("a")->value(), "1");
  // A failed parse leaves nothing to read.
  EXPECT_FALSE(KestroMessageCommon::ParseXml(*doc, "<a><b></a", buffer));
  EXPECT_EQ(doc->first_node(), nullptr);
}

TEST(KestroMessageCommonXml, ParseEndPointsFromXml) {
  XmlDocument document;
  ASSERT_TRUE(document.Parse(
      "<list><endPoint><endPointId>1</endPointId><appId>a</appId><appVersion>1</appVersion>"
      "</endPoint><other/><endPoint><endPointId>2</endPointId><appId>b</appId></endPoint>"
      "text<endPoint><appVersion>3</appVersion><appId>c</appId><endPointId>3</endPointId>"
      "</endPoint></list>"));
  const std::vector<EndPoint> endPoints =
      KestroMessageCommon::ParseEndPointsFromXml(document.TopElement("list"));
  // The second end point has no version, yet it keeps its place as an invalid one and is not
  // dropped. The other element and the loose text add no entry, so the count is 3.
  ASSERT_EQ(endPoints.size(), 3u);
  EXPECT_EQ(KESTRO_TEXT(endPoints[0], GetAppId), "a");
  EXPECT_EQ(endPoints[1], INVALID_ENDPOINT);
  EXPECT_EQ(KESTRO_TEXT(endPoints[2], GetId), "3");
  // A null element, as from a failed lookup, gives an empty list, so the caller needs no check
  // first.
  EXPECT_TRUE(KestroMessageCommon::ParseEndPointsFromXml(nullptr).empty());
}

}  // namespace
