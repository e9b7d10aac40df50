#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "MessageTestSupport.h"
#include "Messages/ControlResponseMessage.h"
#include "Messages/ControlResponseTypes.h"
#include "Messages/LaunchAppMessage.h"
#include "Messages/MessageReader.h"
#include "SampleMessages.h"
#include "kestro/EndPoint.h"
#include "kestro/ErrorMessage.h"
#include "kestro/GetEndPointsMessage.h"
#include "kestro/MessageUtil.h"
#include "kestro/SuiteMessage.h"

namespace {

using ostrel::kestro::api5::ErrorMessage;
using ostrel::kestro::api5::KestroMessage;
using ostrel::kestro::api5::MessageUtil;
using ostrel::kestro::api5::SUITE;
using ostrel::kestro::api5::SuiteMessage;
using ostrel::kestro::impl::ControlResponseMessage;
using ostrel::kestro::api5::EndPoint;
using ostrel::kestro::impl::GetEndPointsMessage;
using ostrel::kestro::impl::MessageReader;

std::unique_ptr<KestroMessage> ByType(const char *type) {
  return std::unique_ptr<KestroMessage>(MessageUtil::CreateMessageByType(type));
}

std::unique_ptr<KestroMessage> FromXml(const std::string &xml) {
  return std::unique_ptr<KestroMessage>(MessageUtil::CreateMessage(xml.c_str()));
}

std::string Envelope(const std::string &children) {
  return "<message>" + children + "</message>";
}

TEST(MessageUtil, CreateMessageByType) {
  EXPECT_NE(dynamic_cast<GetEndPointsMessage *>(ByType("kestro.GetEndPoints").get()), nullptr);
  EXPECT_NE(dynamic_cast<ErrorMessage *>(ByType("kestro.ErrorMessage").get()), nullptr);
  for (const char *type : {"kestro.SuiteMessage.", "kestro.SuiteMessage.chat.Text"}) {
    const auto message = ByType(type);
    ASSERT_NE(dynamic_cast<SuiteMessage *>(message.get()), nullptr) << type;
    EXPECT_EQ(KESTRO_TEXT(*message, GetType), type);
    EXPECT_EQ(message->GetAppIdSize(), 1u);
  }
  for (const char *type : ostrel::kestro::impl::kControlResponseTypes) {
    const auto message = ByType(type);
    ASSERT_NE(dynamic_cast<ControlResponseMessage *>(message.get()), nullptr) << type;
    EXPECT_EQ(KESTRO_TEXT(*message, GetType), type);
  }
  for (const char *type :
       {static_cast<const char *>(nullptr), "", "kestro.", "kestro.suitemessage.x",
        "KESTRO.SuiteMessage.x", "kestro.GetEndPoints ", "kestro.ErrorMessage.x",
        "kestro.ControlMessage.LaunchApp.Request", "kestro.ControlMessage.GetSpecifiers.Request",
        "kestro.ControlMessage.LaunchApp.response"}) {
    EXPECT_EQ(ByType(type), nullptr) << (type ? type : "null");
  }
}

TEST(MessageUtil, SetAppIdAndVersion) {
  SuiteMessage message("kestro.SuiteMessage.x");
  MessageUtil::SetAppId(message, "com.example.a");
  MessageUtil::SetAppVersion(message, "2.0");
  EXPECT_EQ(KESTRO_TEXT(message, GetAppId), "com.example.a");
  EXPECT_EQ(KESTRO_TEXT(message, GetAppVersion), "2.0");
  MessageUtil::SetAppId(message, nullptr);
  EXPECT_EQ(message.GetAppIdSize(), 1u);
}

TEST(MessageUtil, SuiteEnvelopeIsGoldenAndReadsBack) {
  SuiteMessage message("kestro.SuiteMessage.note");
  MessageUtil::SetAppId(message, "com.example.a");
  MessageUtil::SetAppVersion(message, "1.2");
  message.SetPayload("hi");
  const std::string xml = kestro_test::XmlOf(message);
  EXPECT_EQ(xml,
            "<message><extensionId></extensionId><type>kestro.SuiteMessage.note</type>"
            "<scope>SUITE</scope><appId>com.example.a</appId><appVersion>1.2</appVersion>"
            "<data><payload>aGk=\n</payload><payloadEncoding>BASE64</payloadEncoding><source>"
            "<endPoint><endPointId>INVALID</endPointId><appId>INVALID</appId><appVersion>INVALID"
            "</appVersion></endPoint></source><destinations></destinations></data></message>");
  const auto read = FromXml(xml);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(KESTRO_TEXT(*read, GetAppId), "com.example.a");
  EXPECT_EQ(kestro_test::DataOf(*read), kestro_test::DataOf(message));
}

TEST(MessageUtil, ErrorMessageRoundTrip) {
  ErrorMessage message;
  message.SetData("<data><error>E &amp; F</error><fault code='1'><a>x</a></fault></data>");
  MessageUtil::SetAppId(message, "app");
  MessageUtil::SetAppVersion(message, "9");
  const std::string xml =
      kestro_test::Written(message.GetXmlSize(), [&](char *out) { message.ToXml(out); });
  EXPECT_EQ(message.GetXmlSize(), xml.size() + 1 + 15);
  const auto read = FromXml(xml);
  const auto *error = dynamic_cast<const ErrorMessage *>(read.get());
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(KESTRO_TEXT(*error, GetType), "kestro.ErrorMessage");
  EXPECT_EQ(KESTRO_TEXT(*error, GetAppVersion), "9");
  EXPECT_EQ(KESTRO_TEXT(*error, GetError), "E & F");
  EXPECT_EQ(KESTRO_TEXT(*error, GetFault), "<fault code=\"1\"><a>x</a></fault>");
  EXPECT_EQ(error->GetScope(), SUITE);
}

TEST(MessageUtil, EnvelopeChildrenInAnyOrderScopeIgnored) {
  const auto read = FromXml(Envelope(
      "<data><refreshEndPoints>true</refreshEndPoints><result><source/><endPoints/></result></data>"
      "<appVersion>v</appVersion><scope>HOST</scope><type>kestro.GetEndPoints</type>"
      "<extensionId>ext</extensionId><appId></appId>"));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetScope(), SUITE);
  EXPECT_EQ(read->GetAppIdSize(), 1u);  // empty, not null: still size 1, text ""
  EXPECT_EQ(KESTRO_TEXT(*read, GetAppVersion), "v");
  EXPECT_NE(kestro_test::DataOf(*read).find("<refreshEndPoints>true<"), std::string::npos);
}

TEST(MessageUtil, UnreadableDataGivesClassDefaults) {
  const auto read =
      FromXml(Envelope("<type>kestro.ErrorMessage</type><appId>a</appId><appVersion>1</appVersion>"
                       "<data><error>no fault</error></data>"));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(KESTRO_TEXT(*read, GetAppId), "a");
  EXPECT_EQ(dynamic_cast<const ErrorMessage &>(*read).GetErrorSize(), 1u);
}

TEST(MessageUtil, IncompleteEnvelopesGiveNull) {
  const std::string type = "<type>kestro.SuiteMessage.x</type>";
  const std::string ids = "<appId>a</appId><appVersion>1</appVersion>";
  for (const std::string &xml :
       {Envelope(ids + "<data/>"), Envelope(type + "<appId>a</appId><data/>"),
        Envelope(type + "<appVersion>1</appVersion><data/>"), Envelope(type + ids),
        Envelope("<type>kestro.ControlMessage.LaunchApp.Request</type>" + ids + "<data/>"),
        Envelope("<type>kestro.</type>" + ids + "<data/>"),
        "<Message>" + type + ids + "<data/></Message>", type + ids + "<data/>",
        std::string("not xml"), std::string(""), Envelope(type + ids + "<data>")}) {
    EXPECT_EQ(FromXml(xml), nullptr) << xml;
  }
  EXPECT_EQ(MessageUtil::CreateMessage(nullptr), nullptr);
}

TEST(MessageUtil, ControlResponseFromEnvelope) {
  ControlResponseMessage response(ostrel::kestro::impl::kIsAppRunningResponseType);
  response.SetSequenceId(31);
  response.SetReturnMsg("true");
  const auto read = FromXml(kestro_test::XmlOf(response));
  const auto *typed = dynamic_cast<const ControlResponseMessage *>(read.get());
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(typed->GetSequenceId(), 31u);
  EXPECT_EQ(typed->GetReturnMsg(), "true");
}

struct InPlaceCase {
  const char *label;
  std::string data;  // the envelope's data element
  // Of the destination or result endpoint read: its three texts joined by
  // '|', or "INVALID" when it reads as incomplete.
  std::string endPoint;
};

class EnvelopeReadInPlace : public testing::TestWithParam<InPlaceCase> {};

std::string Texts(const EndPoint &endPoint) {
  if (endPoint == ostrel::kestro::api5::INVALID_ENDPOINT) return "INVALID";
  return KESTRO_TEXT(endPoint, GetId) + "|" + KESTRO_TEXT(endPoint, GetAppId) + "|" +
         KESTRO_TEXT(endPoint, GetAppVersion);
}

// The data element is read where it was parsed, as SetData reads it printed
// back (with every endpoint printed back and parsed again in turn): texts that
// printing drops or that parsing skips read as empty, and a NUL byte that
// printing would write anywhere in it leaves the whole data element unread.
TEST_P(EnvelopeReadInPlace, ReadsWhatThePrintedDataElementReads) {
  const InPlaceCase &c = GetParam();
  const std::string xml = Envelope(
      "<type>kestro.SuiteMessage.t</type><appId>id<x/>more</appId><appVersion>&#32;</appVersion>" +
      c.data);
  const auto direct = FromXml(xml);
  const std::unique_ptr<KestroMessage> printed(
      MessageReader::ReadEnvelope(xml.c_str(), MessageReader::Reprint::kPrint));
  ASSERT_NE(direct, nullptr);
  ASSERT_NE(printed, nullptr);
  EXPECT_EQ(kestro_test::Describe(*direct), kestro_test::Describe(*printed));
  // The envelope's own texts are read as they stand.
  EXPECT_EQ(KESTRO_TEXT(*direct, GetAppId), "id");
  EXPECT_EQ(KESTRO_TEXT(*direct, GetAppVersion), " ");
  const auto &suite = dynamic_cast<const SuiteMessage &>(*direct);
  std::string endPoint = "none";
  if (suite.GetDestinationCount() == 1) {
    EndPoint destination;
    suite.GetDestinations(&destination);
    endPoint = Texts(destination);
  }
  EXPECT_EQ(endPoint, c.endPoint);
}

// SetData prints back only each endpoint: a NUL byte in one makes that one
// incomplete, and the others read.
TEST(MessageUtil, SetDataReadsEndpointsInPlaceAsPrintedBack) {
  const std::string data =
      "<data><destinations><endPoint><endPointId>1&#0;</endPointId><appId>a</appId>"
      "<appVersion>2</appVersion></endPoint><endPoint><endPointId>3<x/></endPointId>"
      "<appId>&#9;</appId><appVersion>4</appVersion></endPoint></destinations></data>";
  SuiteMessage direct("kestro.SuiteMessage.t");
  SuiteMessage printed("kestro.SuiteMessage.t");
  direct.SetData(data.c_str());
  MessageReader::SetData(printed, data.c_str(), MessageReader::Reprint::kPrint);
  EXPECT_EQ(kestro_test::Describe(direct), kestro_test::Describe(printed));
  ASSERT_EQ(direct.GetDestinationCount(), 2u);
  EndPoint destinations[2];
  direct.GetDestinations(destinations);
  EXPECT_EQ(Texts(destinations[0]), "INVALID");
  EXPECT_EQ(Texts(destinations[1]), "||4");
}

std::string DataWith(const std::string &endPoint) {
  return "<data><payload>cA==\n</payload><source/><destinations>" + endPoint +
         "</destinations></data>";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EnvelopeReadInPlace,
    testing::Values(
        InPlaceCase{"Plain",
                    DataWith("<endPoint><endPointId>1</endPointId><appId>a</appId>"
                             "<appVersion>2</appVersion></endPoint>"),
                    "1|a|2"},
        InPlaceCase{"TextsBesideChildrenAndBlanks",
                    DataWith("<endPoint><endPointId>1<b/></endPointId><appId>&#32;</appId>"
                             "<appVersion> v </appVersion></endPoint>"),
                    "|| v "},
        InPlaceCase{"References",
                    DataWith("<endPoint><endPointId>&lt;1&gt;</endPointId><appId>a&amp;b</appId>"
                             "<appVersion>&#x41;</appVersion></endPoint>"),
                    "<1>|a&b|A"},
        InPlaceCase{"NulInAField",
                    DataWith("<endPoint><endPointId>1&#0;</endPointId><appId>a</appId>"
                             "<appVersion>2</appVersion></endPoint>"),
                    "none"},
        InPlaceCase{"NulInAnAttribute",
                    "<data k='&#0;'><destinations><endPoint><endPointId>1</endPointId>"
                    "<appId>a</appId><appVersion>2</appVersion></endPoint></destinations></data>",
                    "none"},
        InPlaceCase{"NulInATextPrintingDrops",
                    DataWith("<endPoint>&#0;<endPointId>1</endPointId><appId>a</appId>"
                             "<appVersion>2</appVersion></endPoint>"),
                    "1|a|2"}),
    [](const testing::TestParamInfo<InPlaceCase> &info) { return info.param.label; });

}  // namespace
