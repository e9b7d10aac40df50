#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "MessageTestSupport.h"
#include "Messages/ControlResponseMessage.h"
#include "Messages/ControlResponseTypes.h"
#include "Messages/XmlDocument.h"
#include "kestro/EncodingFormat.h"
#include "kestro/KestroMessageErrorCode.h"
#include "kestro/MessageScope.h"
#include "kestro/MessageUtil.h"

namespace {

using kestro_test::DataOf;
using ostrel::kestro::impl::ControlResponseMessage;
using ostrel::kestro::impl::kGetAppPathResponseType;
using ostrel::kestro::impl::kGetSpecifiersResponseType;
using ostrel::kestro::impl::kLaunchAppResponseType;

std::string Wrapped(const std::string &fragment) {
  return "<payload>" + fragment + "</payload>";
}

std::string Fragment(const char *sequenceId, const char *returnCode, const std::string &returnMsg) {
  return Wrapped(std::string("<sequenceId>") + sequenceId + "</sequenceId><returnCode>" +
                 returnCode + "</returnCode><returnMsg>" + returnMsg + "</returnMsg>");
}

TEST(ControlResponseMessage, ErrorCodesAreFixed32BitEnums) {
  static_assert(sizeof(KestroMessageErrorCode) == 4, "32-bit result code");
  static_assert(sizeof(ostrel::kestro::api5::MessageScope) == 4, "32-bit scope");
  static_assert(sizeof(ostrel::kestro::api5::EncodingFormat) == 4, "32-bit encoding");
  EXPECT_EQ(MESSAGE_ERROR_NONE, 0);
  EXPECT_EQ(MESSAGE_ERROR_ALREADY_CONFIGURED, 1);
  EXPECT_EQ(MESSAGE_ERROR_NOT_CONFIGURED, 2);
  EXPECT_EQ(MESSAGE_ERROR_INVALID_ARGUMENT, 3);
  EXPECT_EQ(MESSAGE_ERROR_BROKER_UPDATING, 4);
  EXPECT_EQ(MESSAGE_ERROR_BROKER_NOT_FOUND, 6);
  EXPECT_EQ(MESSAGE_ERROR_FAILED, 7);
}

TEST(ControlResponseMessage, NewResponse) {
  ControlResponseMessage response(kLaunchAppResponseType);
  EXPECT_EQ(KESTRO_TEXT(response, GetType), kLaunchAppResponseType);
  EXPECT_EQ(response.GetSequenceId(), 0u);
  EXPECT_EQ(response.GetReturnCode(), MESSAGE_ERROR_NONE);
  EXPECT_EQ(response.GetReturnMsg(), "");
  EXPECT_EQ(response.GetDecodedPayload(),
            "<sequenceId>0</sequenceId><returnCode>0</returnCode><returnMsg></returnMsg>");
  response.SetSequenceId(7);
  response.SetReturnCode(MESSAGE_ERROR_BROKER_UPDATING);
  EXPECT_EQ(response.GetDecodedPayload(),
            "<sequenceId>7</sequenceId><returnCode>4</returnCode><returnMsg></returnMsg>");
}

TEST(ControlResponseMessage, ReturnCodeIsTakenAsSent) {
  const struct {
    const char *text;
    int32_t expected;
  } cases[] = {{"-1", -1},
               {"5", 5},
               {"1234", 1234},
               {"-2147483648", std::numeric_limits<int32_t>::min()},
               {"2147483647", std::numeric_limits<int32_t>::max()},
               {"letters", 0},
               {"", 0},
               {" 12x", 12}};
  for (const auto &c : cases) {
    ControlResponseMessage response(kLaunchAppResponseType);
    response.SetReturnCode(MESSAGE_ERROR_FAILED);
    response.SetDecodedPayloadData(Fragment("1", c.text, ""));
    EXPECT_EQ(static_cast<int32_t>(response.GetReturnCode()), c.expected) << c.text;
  }
}

TEST(ControlResponseMessage, CodeOutsideTheNamesRoundTrips) {
  ControlResponseMessage response(kLaunchAppResponseType);
  response.SetReturnCode(static_cast<KestroMessageErrorCode>(-70000));
  ControlResponseMessage read(kLaunchAppResponseType);
  read.SetData(DataOf(response).c_str());
  EXPECT_EQ(static_cast<int32_t>(read.GetReturnCode()), -70000);
}

TEST(ControlResponseMessage, SpecifiersResponseCollectsSpecifierElements) {
  ControlResponseMessage response(kGetSpecifiersResponseType);
  response.SetDecodedPayloadData(Fragment("3", "0",
                                          "text<specifier>a</specifier>more<other>x</other>"
                                          "<specifier> b </specifier><specifier/>"));
  EXPECT_EQ(response.GetReturnMsg(),
            "<specifier>a</specifier><specifier> b </specifier><specifier></specifier>");
  EXPECT_EQ(response.GetSequenceId(), 3u);

  ControlResponseMessage none(kGetSpecifiersResponseType);
  none.SetDecodedPayloadData(Fragment("3", "0", "just text"));
  EXPECT_EQ(none.GetReturnMsg(), "");
  EXPECT_EQ(none.GetSequenceId(), 3u);
}

TEST(ControlResponseMessage, ReadingSpecifiersAgainReplacesThem) {
  ControlResponseMessage response(kGetSpecifiersResponseType);
  const std::string fragment =
      Fragment("1", "0", "<specifier>a</specifier><specifier>b</specifier>");
  response.SetDecodedPayloadData(fragment);
  response.SetDecodedPayloadData(fragment);
  EXPECT_EQ(response.GetReturnMsg(), "<specifier>a</specifier><specifier>b</specifier>");
}

TEST(ControlResponseMessage, SpecifierTextsSurviveTheSecondParse) {
  ControlResponseMessage response(kGetSpecifiersResponseType);
  response.SetDecodedPayloadData(Fragment("1", "0", "<specifier>a&lt;b&amp;c</specifier>"));
  EXPECT_EQ(response.GetReturnMsg(), "<specifier>a&lt;b&amp;c</specifier>");
  // What the receive path does with the return message.
  ostrel::kestro::impl::XmlDocument document;
  ASSERT_TRUE(document.Parse(("<returnMsg>" + response.GetReturnMsg() + "</returnMsg>").c_str()));
  const auto *specifier =
      ostrel::kestro::impl::FindChild(document.TopElement("returnMsg"), "specifier");
  ASSERT_NE(specifier, nullptr);
  EXPECT_STREQ(ostrel::kestro::impl::ElementText(specifier), "a<b&c");
}

TEST(ControlResponseMessage, OtherKindsTakeTheReturnMsgText) {
  ControlResponseMessage response(kGetAppPathResponseType);
  response.SetDecodedPayloadData(
      Fragment("1", "0", " /Applications/A &amp; B.app <specifier>x</specifier>"));
  EXPECT_EQ(response.GetReturnMsg(), " /Applications/A & B.app ");
  EXPECT_NE(
      response.GetDecodedPayload().find("<returnMsg> /Applications/A &amp; B.app </returnMsg>"),
      std::string::npos);
}

TEST(ControlResponseMessage, MissingChildChangesNothing) {
  for (const std::string &fragment :
       {Wrapped("<sequenceId>9</sequenceId><returnCode>1</returnCode>"),
        Wrapped("<sequenceId>9</sequenceId><returnMsg>m</returnMsg>"),
        Wrapped("<returnCode>1</returnCode><returnMsg>m</returnMsg>"),
        std::string(
            "<sequenceId>9</sequenceId><returnCode>1</returnCode><returnMsg>m</returnMsg>")}) {
    ControlResponseMessage response(kGetAppPathResponseType);
    response.SetSequenceId(2);
    response.SetReturnMsg("keep");
    response.SetDecodedPayloadData(fragment);
    EXPECT_EQ(response.GetSequenceId(), 2u) << fragment;
    EXPECT_EQ(response.GetReturnMsg(), "keep") << fragment;
    EXPECT_EQ(response.GetReturnCode(), MESSAGE_ERROR_NONE) << fragment;
  }
}

TEST(ControlResponseMessage, DataRoundTripForEveryKind) {
  for (const char *type : ostrel::kestro::impl::kControlResponseTypes) {
    ControlResponseMessage response(type);
    response.SetSequenceId(99);
    response.SetReturnCode(MESSAGE_ERROR_BROKER_NOT_FOUND);
    response.SetReturnMsg(type == std::string(kGetSpecifiersResponseType)
                              ? "<specifier>one</specifier><specifier>t&amp;wo</specifier>"
                              : "a < b & c");
    ControlResponseMessage read(type);
    read.SetData(DataOf(response).c_str());
    EXPECT_EQ(read.GetSequenceId(), 99u) << type;
    EXPECT_EQ(read.GetReturnCode(), MESSAGE_ERROR_BROKER_NOT_FOUND) << type;
    EXPECT_EQ(read.GetReturnMsg(), response.GetReturnMsg()) << type;
  }
}

TEST(ControlResponseMessage, CopyAndAssignment) {
  ControlResponseMessage source(kGetAppPathResponseType);
  source.SetSequenceId(5);
  source.SetReturnCode(MESSAGE_ERROR_FAILED);
  source.SetReturnMsg("/path");
  std::unique_ptr<ostrel::kestro::api5::KestroMessage> clone(source.Clone());
  auto &cloned = dynamic_cast<ControlResponseMessage &>(*clone);
  EXPECT_EQ(cloned.GetReturnMsg(), "/path");
  EXPECT_EQ(KESTRO_TEXT(cloned, GetType), kGetAppPathResponseType);

  ControlResponseMessage target(kLaunchAppResponseType);
  ostrel::kestro::api5::MessageUtil::SetAppId(target, "mine");
  target = source;
  EXPECT_EQ(KESTRO_TEXT(target, GetType), kLaunchAppResponseType);
  EXPECT_EQ(KESTRO_TEXT(target, GetAppId), "mine");
  EXPECT_EQ(target.GetSequenceId(), 5u);
  EXPECT_EQ(target.GetReturnCode(), MESSAGE_ERROR_FAILED);
  EXPECT_EQ(target.GetReturnMsg(), "/path");
}

}  // namespace
