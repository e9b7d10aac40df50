#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "Messages/XmlDocument.h"
#include "Messages/XmlEscape.h"
#include "Messages/XmlNesting.h"

namespace {

using ostrel::kestro::impl::AppendEscapedXml;
using ostrel::kestro::impl::AppendXmlElement;
using ostrel::kestro::impl::EscapedXmlLength;
using ostrel::kestro::impl::FewerElementStartsThan;
using ostrel::kestro::impl::kMaxXmlNestingDepth;
using ostrel::kestro::impl::MeasureXmlNesting;
using ostrel::kestro::impl::PrintElement;
using ostrel::kestro::impl::ToReprintedForm;
using ostrel::kestro::impl::WriteEscapedXml;
using ostrel::kestro::impl::WriteXmlElement;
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

TEST(XmlEscape, WritersWriteWhatTheAppendersAppend) {
  const char *texts[] = {"",          "plain",     "&",       "<>",     "a<b>c&d'e\"f",
                         "&&&&<<<>>", "&amp;lt;", "tail&",   "<head"};
  for (const char *text : texts) {
    std::string appended;
    AppendXmlElement(appended, "name", text);
    std::string written(appended.size() + 8, '#');
    char *end = WriteXmlElement(&written[0], "name", text);
    EXPECT_EQ(written.substr(0, end - written.data()), appended) << text;
    EXPECT_EQ(written.substr(end - written.data()), std::string(8, '#')) << text;

    std::string escaped;
    AppendEscapedXml(escaped, text);
    EXPECT_EQ(EscapedXmlLength(text), escaped.size()) << text;
    EXPECT_EQ(EscapedXmlLength(std::string(text)), escaped.size()) << text;
  }
  // A long text holding the characters far apart, as payloads hold none.
  std::string payload(5000, 'Q');
  payload[17] = '<';
  payload[4999] = '&';
  std::string escaped;
  AppendEscapedXml(escaped, payload);
  EXPECT_EQ(EscapedXmlLength(payload.c_str()), escaped.size());
  std::string written(escaped.size(), '#');
  EXPECT_EQ(WriteEscapedXml(&written[0], payload.c_str()), written.data() + written.size());
  EXPECT_EQ(written, escaped);
  char none = '#';
  EXPECT_EQ(WriteEscapedXml(&none, nullptr), &none);
}

struct ReprintCase {
  const char *label;
  const char *element;
  // What the element reads as once printed and parsed again: PrintElement of
  // that, or null when the printed text does not parse.
  const char *reprinted;
};

class ReprintedForm : public testing::TestWithParam<ReprintCase> {};

// Printing the element and parsing the text again, and ToReprintedForm in
// place, give the same tree: the same printed form, and the same texts.
TEST_P(ReprintedForm, IsWhatPrintingAndParsingAgainGives) {
  const ReprintCase &c = GetParam();
  XmlDocument original;
  ASSERT_TRUE(original.Parse(c.element)) << c.element;
  const std::string printed = PrintElement(*original.TopElement("e"));
  XmlDocument again;
  const bool parsesAgain = again.Parse(printed.c_str());

  XmlDocument inPlace;
  ASSERT_TRUE(inPlace.Parse(c.element));
  XmlNode *element = inPlace.TopElement("e");
  const bool readable = ToReprintedForm(*element);
  EXPECT_EQ(readable, parsesAgain);
  if (!c.reprinted) {
    EXPECT_FALSE(readable);
    return;
  }
  ASSERT_TRUE(readable);
  EXPECT_EQ(PrintElement(*element), c.reprinted);
  EXPECT_EQ(PrintElement(*again.TopElement("e")), c.reprinted);
  const XmlNode *child = ostrel::kestro::impl::FindChild(element, "c");
  const XmlNode *childAgain = ostrel::kestro::impl::FindChild(again.TopElement("e"), "c");
  ASSERT_EQ(child == nullptr, childAgain == nullptr);
  EXPECT_STREQ(ostrel::kestro::impl::ElementText(element),
               ostrel::kestro::impl::ElementText(again.TopElement("e")));
  if (child) {
    EXPECT_STREQ(ostrel::kestro::impl::ElementText(child),
                 ostrel::kestro::impl::ElementText(childAgain));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ReprintedForm,
    testing::Values(
        ReprintCase{"PlainText", "<e> a b </e>", "<e> a b </e>"},
        ReprintCase{"WhitespaceOnly", "<e> \t\n </e>", "<e/>"},
        ReprintCase{"WhitespaceFromReferences", "<e>&#32;&#9;&#x0A;</e>", "<e/>"},
        ReprintCase{"WhitespaceChild", "<e><c>  </c></e>", "<e><c/></e>"},
        ReprintCase{"TextBesideChildrenIsDropped", "<e>t<c>u</c>v</e>", "<e><c>u</c></e>"},
        ReprintCase{"References", "<e><c>&amp;&lt;&gt;&apos;&quot;&#65;</c></e>",
                    "<e><c>&amp;&lt;&gt;&apos;&quot;A</c></e>"},
        ReprintCase{"CommentAndCdataSkipped", "<e> <!--x--> y <![CDATA[z]]></e>", "<e> y </e>"},
        ReprintCase{"NulText", "<e><c>a&#0;b</c></e>", nullptr},
        ReprintCase{"NulInDroppedText", "<e>&#0;<c>u</c></e>", "<e><c>u</c></e>"},
        ReprintCase{"NulFirstThenText", "<e>&#0;<!---->y</e>", "<e>y</e>"},
        ReprintCase{"NulInAttribute", "<e><c a='&#x0;'/></e>", nullptr},
        ReprintCase{"Attributes", "<e a='say \"hi\"' b=\"&lt;&amp;\"><c/></e>",
                    "<e a='say \"hi\"' b=\"&lt;&amp;\"><c/></e>"}),
    [](const testing::TestParamInfo<ReprintCase> &info) { return info.param.label; });

TEST(XmlNesting, FewElementStartsBoundTheDepth) {
  const struct {
    const char *text;
    std::size_t depth;
    bool bounded;
  } cases[] = {{"", 0, true},
               {"<a><b/></a>", 2, true},
               {"<a><b/></a>", 1, false},
               {"<a></a></a></a>", 1, true},  // closing tags do not count
               {"<a><!--<b>--><?p?><![CDATA[<c>]]></a>", 3, false},
               {"<a>x</a", 1, true}};
  for (const auto &c : cases) {
    EXPECT_EQ(FewerElementStartsThan(c.text, std::strlen(c.text), c.depth), c.bounded) << c.text;
    if (c.bounded) {
      EXPECT_LE(MeasureXmlNesting(c.text, static_cast<std::size_t>(-1)), c.depth) << c.text;
    }
  }
  // Nested more deeply than allowed but with few starts in all: the full
  // scan never ran for it, and the parse is refused all the same.
  XmlDocument document;
  EXPECT_FALSE(document.Parse(Nested(kMaxXmlNestingDepth + 1).c_str()));
}

TEST(XmlDocument, TextsOfEverySizeParse) {
  // Around the document's own room for the copy of the text, and far beyond.
  for (std::size_t length : {0, 4088, 4089, 100000}) {  // 4088: the copy just fits
    const std::string text = "<e>" + std::string(length, 'x') + "</e>";
    XmlDocument document;
    ASSERT_TRUE(document.Parse(text.c_str())) << length;
    EXPECT_EQ(std::strlen(ostrel::kestro::impl::ElementText(document.TopElement("e"))), length);
    // The same document again, with a shorter text after a longer one.
    ASSERT_TRUE(document.Parse("<e>y</e>"));
    EXPECT_STREQ(ostrel::kestro::impl::ElementText(document.TopElement("e")), "y");
  }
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
