#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "MessageTestSupport.h"
#include "Messages/ControlResponseMessage.h"
#include "Messages/ControlResponseTypes.h"
#include "Messages/LaunchAppMessage.h"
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
using ostrel::kestro::impl::GetEndPointsMessage;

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

}  // namespace
