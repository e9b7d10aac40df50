// The reading rules that every reader follows, as one table over the readers:
// the children of an element may come in any order, with markup, whitespace
// and unknown elements between them; a missing required child leaves the
// target unchanged.
#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MessageTestSupport.h"
#include "Messages/Base64Text.h"
#include "Messages/ControlResponseMessage.h"
#include "Messages/ControlResponseTypes.h"
#include "Messages/GetSpecifiersMessage.h"
#include "Messages/LaunchAppMessage.h"
#include "SampleMessages.h"
#include "kestro/EndPoint.h"
#include "kestro/ErrorMessage.h"
#include "kestro/GetEndPointsMessage.h"
#include "kestro/MessageUtil.h"
#include "kestro/SuiteMessage.h"

namespace {

using namespace ostrel::kestro;
using api5::KestroMessage;

struct Reader {
  std::string name;
  // Wraps the children into the whole text that the reader takes.
  std::function<std::string(const std::string &children)> wrap;
  std::vector<std::string> children;
  std::vector<std::size_t> required;
  // Reads a text into a fresh target and describes the outcome.
  std::function<std::string(const char *text)> read;
};

// Test names show the case's name, not its bytes.
void PrintTo(const Reader &c, std::ostream *os) {
  *os << c.name;
}

std::string Element(const std::string &name, const std::string &children) {
  return "<" + name + ">" + children + "</" + name + ">";
}

std::function<std::string(const std::string &)> Inside(const std::string &name) {
  return [name](const std::string &children) { return Element(name, children); };
}

// A control payload fragment inside its Base64 data element.
std::string ControlData(const std::string &fragment) {
  return "<data><payload>" + impl::EncodeBase64Text(fragment) +
         "</payload><payloadEncoding>BASE64</payloadEncoding></data>";
}

template <typename Message, typename... Args>
std::function<std::string(const char *)> ReadInto(Args... args) {
  return [=](const char *text) {
    Message message(args...);
    message.SetData(text);
    return kestro_test::Describe(message);
  };
}

const std::string kEndPoint =
    "<endPoint><endPointId>1</endPointId><appId>a</appId><appVersion>2</appVersion></endPoint>";

std::vector<Reader> Readers() {
  return {
      {"EndPoint",
       Inside("endPoint"),
       {"<endPointId>7</endPointId>", "<appId> a&amp;b </appId>", "<appVersion>2</appVersion>"},
       {0, 1, 2},
       [](const char *text) { return kestro_test::XmlOf(api5::EndPoint::Create(text)); }},
      {"SuiteMessage",
       Inside("data"),
       {"<payload>eHl6</payload>", "<payloadEncoding>BASE64</payloadEncoding>",
        Element("source", kEndPoint), Element("destinations", kEndPoint + kEndPoint)},
       {},
       ReadInto<api5::SuiteMessage>("kestro.SuiteMessage.t")},
      {"ErrorMessage",
       Inside("data"),
       {"<error> e </error>", "<fault><f/></fault>"},
       {0, 1},
       ReadInto<api5::ErrorMessage>()},
      {"GetEndPointsMessage",
       Inside("data"),
       {"<refreshEndPoints>true</refreshEndPoints>",
        Element("result", Element("source", kEndPoint) + Element("endPoints", kEndPoint))},
       {0, 1},
       ReadInto<impl::GetEndPointsMessage>()},
      {"LaunchAppMessage",
       [](const std::string &children) { return ControlData(children); },
       {"<sequenceId>5</sequenceId>", "<targetSpecifier> t </targetSpecifier>",
        "<cmdLine>c</cmdLine>", "<focus>true</focus>"},
       {0, 1},
       ReadInto<impl::LaunchAppMessage>()},
      {"GetSpecifiersMessage",
       [](const std::string &children) { return ControlData(children); },
       {"<sequenceId>5</sequenceId>"},
       {0},
       ReadInto<impl::GetSpecifiersMessage>()},
      {"GetSpecifiersResponse",
       [](const std::string &children) { return ControlData(children); },
       {"<sequenceId>5</sequenceId>", "<returnCode>-3</returnCode>",
        "<returnMsg><specifier>s</specifier></returnMsg>"},
       {0, 1, 2},
       ReadInto<impl::ControlResponseMessage>(std::string(impl::kGetSpecifiersResponseType))},
      {"Envelope",
       Inside("message"),
       {"<type>kestro.SuiteMessage.x</type>", "<appId>a</appId>", "<appVersion>1</appVersion>",
        "<data><payload>eHl6</payload></data>", "<scope>SUITE</scope>",
        "<extensionId></extensionId>"},
       {0, 1, 2, 3},
       [](const char *text) {
         std::unique_ptr<KestroMessage> message(api5::MessageUtil::CreateMessage(text));
         return message ? kestro_test::Describe(*message) : std::string("null");
       }},
  };
}

std::string Joined(const std::vector<std::string> &parts, const std::string &between) {
  std::string joined;
  for (const std::string &part : parts) joined += part + between;
  return joined;
}

class ReadingRules : public testing::TestWithParam<Reader> {
 protected:
  std::string ReadChildren(const std::vector<std::string> &children,
                           const std::string &between = "") const {
    return GetParam().read(GetParam().wrap(Joined(children, between)).c_str());
  }
  std::string Nothing() const { return GetParam().read(nullptr); }
};

TEST_P(ReadingRules, FullTextIsRead) {
  EXPECT_NE(ReadChildren(GetParam().children), Nothing());
}

TEST_P(ReadingRules, ChildrenInAnyOrder) {
  std::vector<std::string> children = GetParam().children;
  const std::string expected = ReadChildren(children);
  std::reverse(children.begin(), children.end());
  EXPECT_EQ(ReadChildren(children), expected);
  std::rotate(children.begin(), children.begin() + 1, children.end());
  EXPECT_EQ(ReadChildren(children), expected);
}

TEST_P(ReadingRules, WhitespaceCommentsAndOtherElementsBetweenChildren) {
  const std::string expected = ReadChildren(GetParam().children);
  EXPECT_EQ(ReadChildren(GetParam().children, "\n\t  "), expected);
  EXPECT_EQ(ReadChildren(GetParam().children, "<!-- note --><?pi x?><unknown a='1'>u</unknown>"),
            expected);
}

TEST_P(ReadingRules, MissingRequiredChildChangesNothing) {
  for (std::size_t missing : GetParam().required) {
    std::vector<std::string> children = GetParam().children;
    children.erase(children.begin() + static_cast<std::ptrdiff_t>(missing));
    EXPECT_EQ(ReadChildren(children), Nothing()) << GetParam().children[missing];
  }
}

TEST_P(ReadingRules, ChildrenOneLevelTooDeepAreNotFound) {
  if (GetParam().required.empty()) return;
  EXPECT_EQ(GetParam().read(GetParam().wrap(Element("x", Joined(GetParam().children, ""))).c_str()),
            Nothing());
}

TEST_P(ReadingRules, OuterElementNameIsCaseSensitive) {
  std::string text = GetParam().wrap(Joined(GetParam().children, ""));
  text[1] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[1])));
  EXPECT_EQ(GetParam().read(text.c_str()), Nothing());
}

INSTANTIATE_TEST_SUITE_P(EveryReader, ReadingRules, testing::ValuesIn(Readers()),
                         [](const testing::TestParamInfo<Reader> &info) {
                           return info.param.name;
                         });

}  // namespace
