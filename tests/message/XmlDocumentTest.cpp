#include <string>

#include <gtest/gtest.h>

#include "Messages/XmlDocument.h"
#include "Messages/XmlEscape.h"
#include "Messages/XmlNesting.h"

namespace {

using ostrel::kestro::impl::AppendXmlElement;
using ostrel::kestro::impl::EscapedXmlLength;
using ostrel::kestro::impl::kMaxXmlNestingDepth;
using ostrel::kestro::impl::MeasureXmlNesting;
using ostrel::kestro::impl::PrintElement;
using ostrel::kestro::impl::XmlDocument;
using ostrel::kestro::impl::XmlNode;

std::string Nested(std::size_t depth) {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += "<e>";
  for (std::size_t i = 0; i < depth; ++i) text += "</e>";
  return text;
}

TEST(XmlEscape, EscapesMarkupCharactersOnly) {
  std::string out;
  AppendXmlElement(out, "t", "a<b>c&d'e\"f");
  EXPECT_EQ(out, "<t>a&lt;b&gt;c&amp;d'e\"f</t>");
  EXPECT_EQ(EscapedXmlLength("a<b>c&d'e\"f"), std::string("a&lt;b&gt;c&amp;d'e\"f").size());
  EXPECT_EQ(EscapedXmlLength(static_cast<const char *>(nullptr)), 0u);
  out.clear();
  AppendXmlElement(out, "t", static_cast<const char *>(nullptr));
  EXPECT_EQ(out, "<t></t>");
  out.clear();
  AppendXmlElement(out, "t", std::string("a\0<", 3));
  EXPECT_EQ(out, std::string("<t>a\0&lt;</t>", 13));
}

TEST(XmlDocument, PrinterForm) {
  // Pins the printer of the installed rapidxml: all five references in texts,
  // an attribute holding '"' between single quotes, empty elements closed.
  XmlDocument document;
  ASSERT_TRUE(document.Parse(
      "<fault a='say \"hi\"' b=\"1&lt;2&amp;3\">\n  <c>t&amp;u&apos;&quot;&gt;</c>\n  <d/>\n"
      "  <e>dropped<f>kept</f></e><g></g></fault>"));
  const XmlNode *fault = document.TopElement("fault");
  ASSERT_NE(fault, nullptr);
  EXPECT_EQ(PrintElement(*fault),
            "<fault a='say \"hi\"' b=\"1&lt;2&amp;3\"><c>t&amp;u&apos;&quot;&gt;</c><d/>"
            "<e><f>kept</f></e><g/></fault>");
}

TEST(XmlDocument, FindsOnlyElementsByExactName) {
  XmlDocument document;
  ASSERT_TRUE(document.Parse("<Data/><data><x><y/></x><Y/><y>1</y><y>2</y></data>"));
  const XmlNode *data = document.TopElement("data");
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(document.TopElement("dat"), nullptr);
  const XmlNode *y = ostrel::kestro::impl::FindChild(data, "y");
  ASSERT_NE(y, nullptr);
  EXPECT_STREQ(ostrel::kestro::impl::ElementText(y), "1");
  const XmlNode *next = ostrel::kestro::impl::FindNextSibling(y, "y");
  ASSERT_NE(next, nullptr);
  EXPECT_STREQ(ostrel::kestro::impl::ElementText(next), "2");
  EXPECT_EQ(ostrel::kestro::impl::FindNextSibling(next, "y"), nullptr);
  EXPECT_EQ(ostrel::kestro::impl::FindChild(nullptr, "y"), nullptr);
}

TEST(XmlNesting, RefusesDocumentsNestedTooDeeply) {
  XmlDocument document;
  EXPECT_TRUE(document.Parse(Nested(kMaxXmlNestingDepth).c_str()));
  EXPECT_FALSE(document.Parse(Nested(kMaxXmlNestingDepth + 1).c_str()));
  // Deep enough to exhaust the stack if the parser were allowed to descend.
  EXPECT_FALSE(document.Parse(std::string(1000000, '<').append("e>").c_str()));
  std::string opened;
  for (int i = 0; i < 200000; ++i) opened += "<e a='1'>";
  EXPECT_FALSE(document.Parse(opened.c_str()));
}

TEST(XmlNesting, MarkupThatIsNoElementDoesNotCount) {
  const std::string deep = Nested(200);
  for (const std::string &text :
       {"<a><!--" + deep + "--></a>", "<a><![CDATA[" + deep + "]]></a>", "<a b='" + deep + "'/>",
        "<?pi " + deep + "?><a/>", "<!DOCTYPE a [" + deep + "]><a/>",
        "<a>text &lt;" + std::string(500, '>') + "</a>"}) {
    XmlDocument document;
    EXPECT_TRUE(document.Parse(text.c_str())) << text.substr(0, 40);
    EXPECT_LE(MeasureXmlNesting(text.c_str(), 1000), 1u) << text.substr(0, 40);
  }
}

TEST(XmlNesting, MeasuresDepthAsTheParserDescends) {
  const struct {
    const char *text;
    std::size_t depth;
  } cases[] = {
      {"", 0},
      {"<a/>", 1},
      {"<a></a><b><c/></b>", 2},
      {"<a><b></b><c><d/></c></a>", 3},
      {"\xEF\xBB\xBF<a><b/></a>", 2},
      {"<a x=\"</a><b>\"><b/></a>", 2},
      {"<a><b></x></a>", 2},     // closing names are not compared
      {"<a><b></b>", 2},         // unterminated: the parser fails there
      {"<a\"b><c/></a\"b>", 2},  // quotes may stand in names
      {"text<a><b/></a>", 0},    // text at the top level: parse error
      {"<a><b x></b></a>", 2},   // attribute without value: parse error
  };
  for (const auto &c : cases) {
    EXPECT_EQ(MeasureXmlNesting(c.text, 1000), c.depth) << c.text;
  }
  EXPECT_EQ(MeasureXmlNesting(Nested(100).c_str(), 10), 11u);
}

}  // namespace
