/*
 * Checks that an end point keeps three texts, writes them as one XML element and reads them back
 * through Create. Most tests build a value with MakeEndPoint, act on it, and compare either the
 * end points or the texts taken from them. The parameterised part runs one test body over a table
 * of XML inputs. Input that cannot be read is expected to give INVALID_ENDPOINT's texts, so a
 * caller sees a value and not an error. The last tests join both directions: what ToXml writes,
 * Create must read back as an equal end point.
 */
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "MessageTestSupport.h"
#include "kestro/EndPoint.h"

namespace {

using ostrel::kestro::api5::EndPoint;
using ostrel::kestro::api5::INVALID_ENDPOINT;

// The pointers go to the setters as they are, so a caller may pass nullptr to test a null field.
EndPoint MakeEndPoint(const char *id, const char *appId, const char *appVersion) {
  EndPoint endPoint;
  endPoint.SetId(id);
  endPoint.SetAppId(appId);
  endPoint.SetAppVersion(appVersion);
  return endPoint;
}

// Holds the texts as std::string, so an expected value can be written as a plain braced list and
// compared by content.
struct Texts {
  std::string id, appId, appVersion;
};

// Reads an end point back through its public getters, which lets a case name the field that
// differs instead of only reporting unequal end points.
Texts TextsOf(const EndPoint &endPoint) {
  return {KESTRO_TEXT(endPoint, GetId), KESTRO_TEXT(endPoint, GetAppId),
          KESTRO_TEXT(endPoint, GetAppVersion)};
}

TEST(EndPoint, DefaultIsInvalid) {
  EndPoint endPoint;
  EXPECT_EQ(endPoint, INVALID_ENDPOINT);
  // The sizes count the closing NUL: "INVALID" has 7 characters, so 8 bytes are needed.
  EXPECT_EQ(endPoint.GetIdSize(), 8u);
  EXPECT_EQ(INVALID_ENDPOINT.GetIdSize(), 8u);
  EXPECT_EQ(KESTRO_TEXT(INVALID_ENDPOINT, GetAppVersion), "INVALID");
}

TEST(EndPoint, NullFieldReadsAsEmpty) {
  EndPoint endPoint = MakeEndPoint("7", nullptr, "2");
  // A null text still needs one byte, because the getter writes an empty, terminated string.
  EXPECT_EQ(endPoint.GetAppIdSize(), 1u);
  EXPECT_EQ(KESTRO_TEXT(endPoint, GetAppId), "");
  // The element of the null field is still written, as an empty pair of tags.
  EXPECT_EQ(kestro_test::XmlOf(endPoint),
            "<endPoint><endPointId>7</endPointId><appId></appId>"
            "<appVersion>2</appVersion></endPoint>");
  // Null and "" count as equal in comparison, although one was set from no text at all.
  EXPECT_EQ(endPoint, MakeEndPoint("7", "", "2"));
  // Copying has to cope with the null field too, and the copy must report the same one-byte size.
  EndPoint copy(endPoint);
  EXPECT_EQ(copy.GetAppIdSize(), 1u);
}

// There is nothing to compare here: the test passes when every call returns without writing
// through the null pointer.
TEST(EndPoint, NullBufferIsIgnored) {
  EndPoint endPoint;
  endPoint.GetId(nullptr);
  endPoint.GetAppId(nullptr);
  endPoint.GetAppVersion(nullptr);
  endPoint.ToXml(nullptr);
}

TEST(EndPoint, WritesGoldenXml) {
  EXPECT_EQ(kestro_test::XmlOf(MakeEndPoint("7", "com.example.app", "2.1")),
            "<endPoint><endPointId>7</endPointId><appId>com.example.app</appId>"
            "<appVersion>2.1</appVersion></endPoint>");
  // The markup takes 86 characters and the closing NUL one more, which gives 87. The three
  // "INVALID" texts add 3 * 7 = 21.
  EXPECT_EQ(INVALID_ENDPOINT.GetXmlSize(), 87u + 21u);
}

TEST(EndPoint, ComparesFieldByField) {
  const EndPoint a = MakeEndPoint("1", "app", "1.0");
  EXPECT_TRUE(a == a);
  EXPECT_TRUE(a == MakeEndPoint("1", "app", "1.0"));
  // Each of the three differs from a in exactly one field, so a comparison that skips a field
  // fails here. "ap" is a prefix of "app", which also catches a comparison that stops at the
  // shorter length.
  for (const EndPoint &other : {MakeEndPoint("2", "app", "1.0"), MakeEndPoint("1", "ap", "1.0"),
                                MakeEndPoint("1", "app", "1.1")}) {
    EXPECT_FALSE(a == other);
    EXPECT_TRUE(a != other);
  }
}

TEST(EndPoint, CopiesAreDeepAndAssignmentReplacesAll) {
  EndPoint original = MakeEndPoint("1", "app", "1.0");
  EndPoint copy(original);
  // The source changes after the copy was made. If both shared one buffer, the copy would now read
  // "changed".
  original.SetAppId("changed");
  EXPECT_EQ(KESTRO_TEXT(copy, GetAppId), "app");

  // The target starts with a null app ID and two set texts, so the assignment has to fill an unset
  // field as well as replace used ones.
  EndPoint target = MakeEndPoint("9", nullptr, "9");
  target = original;
  EXPECT_EQ(target, original);
  original.SetId("other");
  EXPECT_EQ(KESTRO_TEXT(target, GetId), "1");

  EndPoint &self = target;
  // Assigning through a reference to itself must not free the texts before they are copied.
  // "changed" came from original in the earlier assignment and has to survive.
  target = self;
  EXPECT_EQ(KESTRO_TEXT(target, GetAppId), "changed");
}

TEST(EndPoint, SetterTakesItsOwnTextSafely) {
  EndPoint endPoint = MakeEndPoint("abc", "app", "1");
  std::string id = KESTRO_TEXT(endPoint, GetId);
  endPoint.SetId(id.c_str());
  EXPECT_EQ(KESTRO_TEXT(endPoint, GetId), "abc");
}

// One row of the table: the XML given to Create, which may be null, and the texts the result must
// have.
struct CreateCase {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits or underscores, as GoogleTest demands.
  const char *name;
  const char *xml;
  Texts expected;
};

// Test names show the case's name, not its bytes.
void PrintTo(const CreateCase &c, std::ostream *os) {
  *os << c.name;
}

class EndPointCreate : public testing::TestWithParam<CreateCase> {};

TEST_P(EndPointCreate, Reads) {
  // The end point that Create returns is a temporary. TextsOf copies its texts out before it is
  // gone.
  const Texts texts = TextsOf(EndPoint::Create(GetParam().xml));
  EXPECT_EQ(texts.id, GetParam().expected.id);
  EXPECT_EQ(texts.appId, GetParam().expected.appId);
  EXPECT_EQ(texts.appVersion, GetParam().expected.appVersion);
}

// A failed read replaces all three texts. In MissingChild the ID "7" and app ID "a" are present,
// yet neither shows up in the result.
const Texts kInvalid{"INVALID", "INVALID", "INVALID"};

// The rows fix how strict reading is. The three children are needed directly below endPoint, in
// any order, and element names are case-sensitive. Text with visible characters keeps its blanks,
// so " a " stays as it is, but an element with only blanks reads as empty. References are
// expanded, while the bare ampersand in "a&b" is kept and not rejected. CDATA adds nothing to the
// text, and a comment before the text does not hide it.
INSTANTIATE_TEST_SUITE_P(
    Cases, EndPointCreate,
    testing::Values(
        CreateCase{"InOrder",
                   "<endPoint><endPointId>7</endPointId><appId>a</appId>"
                   "<appVersion>2</appVersion></endPoint>",
                   {"7", "a", "2"}},
        CreateCase{"AnyOrder",
                   "<endPoint><appVersion>2</appVersion><appId>a</appId>"
                   "<endPointId>7</endPointId></endPoint>",
                   {"7", "a", "2"}},
        CreateCase{"OtherChildrenIgnored",
                   "<endPoint><x>1</x><endPointId>7</endPointId><appId>a</appId><y/>"
                   "<appVersion>2</appVersion></endPoint>",
                   {"7", "a", "2"}},
        CreateCase{"MissingChild",
                   "<endPoint><endPointId>7</endPointId><appId>a</appId></endPoint>", kInvalid},
        CreateCase{"Null", nullptr, kInvalid}, CreateCase{"NotXml", "this is not xml", kInvalid},
        CreateCase{"Truncated", "<endPoint><endPointId>7</endPointId><appId>a</app", kInvalid},
        CreateCase{"WrongRoot",
                   "<EndPoint><endPointId>7</endPointId><appId>a</appId>"
                   "<appVersion>2</appVersion></EndPoint>",
                   kInvalid},
        CreateCase{"SecondTopLevelElement",
                   "<other/><endPoint><endPointId>7</endPointId><appId>a</appId>"
                   "<appVersion>2</appVersion></endPoint>",
                   {"7", "a", "2"}},
        CreateCase{"DeeperChildrenNotSearched",
                   "<endPoint><x><endPointId>7</endPointId></x><appId>a</appId>"
                   "<appVersion>2</appVersion></endPoint>",
                   kInvalid},
        CreateCase{"WhitespaceKept",
                   "<endPoint><endPointId>7</endPointId><appId> a </appId>"
                   "<appVersion>2</appVersion></endPoint>",
                   {"7", " a ", "2"}},
        CreateCase{"BlanksOnlyAndEmptyReadEmpty",
                   "<endPoint><endPointId>   </endPointId><appId></appId>"
                   "<appVersion/></endPoint>",
                   {"", "", ""}},
        CreateCase{"ReferencesExpanded",
                   "<endPoint><endPointId>x&amp;y</endPointId><appId>&#60;&#x3e;&quot;</appId>"
                   "<appVersion>a&b</appVersion></endPoint>",
                   {"x&y", "<>\"", "a&b"}},
        CreateCase{"CdataAndCommentsGiveNoText",
                   "<endPoint><endPointId><![CDATA[x]]></endPointId><appId><!--c-->a</appId>"
                   "<appVersion>2</appVersion></endPoint>",
                   {"", "a", "2"}},
        CreateCase{"ByteOrderMarkSkipped",
                   "\xEF\xBB\xBF<endPoint><endPointId>7</endPointId><appId>a</appId>"
                   "<appVersion>2</appVersion></endPoint>",
                   {"7", "a", "2"}}),
    [](const testing::TestParamInfo<CreateCase> &info) { return info.param.name; });

TEST(EndPoint, XmlRoundTripKeepsMarkupCharacters) {
  // Texts are escaped when written, so an id cannot add or hide elements.
  const EndPoint endPoint = MakeEndPoint("a<b&c>d", "x</appId><appId>evil", "1&amp;2");
  const std::string xml = kestro_test::XmlOf(endPoint);
  // The version text already looks like a reference. Its ampersand must be escaped again, from
  // "1&amp;2" to "1&amp;amp;2", or reading would turn it into "1&2".
  EXPECT_EQ(xml,
            "<endPoint><endPointId>a&lt;b&amp;c&gt;d</endPointId>"
            "<appId>x&lt;/appId&gt;&lt;appId&gt;evil</appId>"
            "<appVersion>1&amp;amp;2</appVersion></endPoint>");
  // The closing and opening tags inside the app ID come back as plain text, so the end point still
  // has one app ID.
  EXPECT_EQ(EndPoint::Create(xml.c_str()), endPoint);
}

TEST(EndPoint, RoundTripOfOrdinaryTexts) {
  const EndPoint endPoint = MakeEndPoint("42", "com.example.Viewer", "5.0.1 (build 7)");
  // Dots, blanks and brackets need no escaping and must come back unchanged. The temporary string
  // lives until the whole expression is done, so its c_str() is valid during Create.
  EXPECT_EQ(EndPoint::Create(kestro_test::XmlOf(endPoint).c_str()), endPoint);
}

}  // namespace
