#include <string>

#include <gtest/gtest.h>

#include "MessageTestSupport.h"
#include "Messages/Base64Text.h"
#include "Messages/GetSpecifiersMessage.h"
#include "Messages/IsAppRunningMessage.h"

namespace {

using kestro_test::DataOf;
using ostrel::kestro::impl::EncodeBase64Text;
using ostrel::kestro::impl::GetSpecifiersMessage;
using ostrel::kestro::impl::IsAppRunningMessage;

std::string DataElement(const std::string &payloadText, const char *encodingElement) {
  return "<data><payload>" + payloadText + "</payload>" + encodingElement + "</data>";
}

const char kBase64Element[] = "<payloadEncoding>BASE64</payloadEncoding>";

TEST(ControlMessage, GetSpecifiersDataElementIsGolden) {
  GetSpecifiersMessage message;
  EXPECT_EQ(message.GetDecodedPayload(), "<sequenceId>0</sequenceId>");
  EXPECT_EQ(message.GetEncodedPayload(), "PHNlcXVlbmNlSWQ+MDwvc2VxdWVuY2VJZD4=\n");
  EXPECT_EQ(DataOf(message),
            "<data><payload>PHNlcXVlbmNlSWQ+MDwvc2VxdWVuY2VJZD4=\n</payload>"
            "<payloadEncoding>BASE64</payloadEncoding></data>");
  EXPECT_EQ(message.GetDataSize(), 111u);
}

TEST(ControlMessage, EncodingSelectsWhetherThePayloadIsRead) {
  const std::string payload = EncodeBase64Text("<sequenceId>42</sequenceId>");
  const struct {
    const char *encodingElement;
    unsigned long expected;
  } cases[] = {
      {kBase64Element, 42},
      {"<payloadEncoding>base64</payloadEncoding>", 42},
      {"<payloadEncoding/>", 42},
      {"<payloadEncoding>KVL9_BASE64</payloadEncoding>", 7},
      {"", 7},  // no payloadEncoding child
  };
  for (const auto &c : cases) {
    GetSpecifiersMessage message;
    message.SetSequenceId(7);
    message.SetData(DataElement(payload, c.encodingElement).c_str());
    EXPECT_EQ(message.GetSequenceId(), c.expected) << c.encodingElement;
  }
}

TEST(ControlMessage, PayloadMayBeBrokenAcrossLinesAndBlanks) {
  // Every byte outside the Base64 alphabet is skipped.
  const std::string payload = EncodeBase64Text("<sequenceId>99</sequenceId>");
  std::string spread;
  for (char c : payload) (spread += c) += (c == '=' ? "" : " \n\t");
  GetSpecifiersMessage message;
  message.SetData(DataElement(spread, kBase64Element).c_str());
  EXPECT_EQ(message.GetSequenceId(), 99u);
}

TEST(ControlMessage, UnreadableDataChangesNothing) {
  IsAppRunningMessage message;
  message.SetSequenceId(5);
  message.SetTargetSpecifier("app");
  const std::string before = DataOf(message);
  for (const std::string &data :
       {std::string("garbage"), std::string("<data>"), DataElement("", kBase64Element),
        DataElement(EncodeBase64Text("not xml <"), kBase64Element),
        DataElement(EncodeBase64Text("<sequenceId>1</sequenceId>"), kBase64Element),
        "<payload>" +
            EncodeBase64Text("<sequenceId>1</sequenceId><targetSpecifier>x"
                             "</targetSpecifier>") +
            "</payload>" + kBase64Element}) {
    message.SetData(data.c_str());
    EXPECT_EQ(DataOf(message), before) << data;
  }
  message.SetData(nullptr);
  EXPECT_EQ(DataOf(message), before);
}

TEST(ControlMessage, EncodedPayloadEndsWithLineFeed) {
  IsAppRunningMessage message;
  message.SetTargetSpecifier(std::string(200, 'x'));
  const std::string encoded = message.GetEncodedPayload();
  EXPECT_EQ(encoded.back(), '\n');
  EXPECT_NE(DataOf(message).find("\n</payload>"), std::string::npos);
}

}  // namespace
