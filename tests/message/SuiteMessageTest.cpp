#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MessageTestSupport.h"
#include "kestro/SuiteMessage.h"

namespace {

using kestro_test::DataOf;
using ostrel::kestro::api5::EndPoint;
using ostrel::kestro::api5::INVALID_ENDPOINT;
using ostrel::kestro::api5::KestroMessage;
using ostrel::kestro::api5::SuiteMessage;

const char kType[] = "kestro.SuiteMessage.test";
const char kInvalidXml[] =
    "<endPoint><endPointId>INVALID</endPointId><appId>INVALID</appId>"
    "<appVersion>INVALID</appVersion></endPoint>";

EndPoint MakeEndPoint(const char *id, const char *appId = "app", const char *version = "1") {
  EndPoint endPoint;
  endPoint.SetId(id);
  endPoint.SetAppId(appId);
  endPoint.SetAppVersion(version);
  return endPoint;
}

std::string EndPointXml(const EndPoint &endPoint) {
  return kestro_test::XmlOf(endPoint);
}

std::string PayloadOf(const SuiteMessage &message) {
  std::vector<char> buffer(message.GetPayloadSize());
  message.GetPayload(buffer.data());
  EXPECT_EQ(buffer.back(), '\0');
  return std::string(buffer.data(), buffer.size() - 1);
}

std::vector<EndPoint> DestinationsOf(const SuiteMessage &message) {
  std::vector<EndPoint> destinations(message.GetDestinationCount());
  message.GetDestinations(destinations.data());
  return destinations;
}

// The payload text as stored, from the data element.
std::string StoredPayload(const SuiteMessage &message) {
  const std::string data = DataOf(message);
  const std::size_t begin = data.find("<payload>") + 9;
  return data.substr(begin, data.find("</payload>") - begin);
}

TEST(SuiteMessage, NewMessage) {
  SuiteMessage message(kType);
  EXPECT_STREQ(SuiteMessage::TYPE_PREFIX, "kestro.SuiteMessage.");
  EXPECT_EQ(KESTRO_TEXT(message, GetType), kType);
  EXPECT_EQ(message.GetPayloadSize(), 1u);
  EXPECT_EQ(PayloadOf(message), "");
  EXPECT_EQ(message.GetDestinationCount(), 0u);
  EXPECT_EQ(message.GetSource(), INVALID_ENDPOINT);
  EXPECT_EQ(DataOf(message), std::string("<data><payload></payload><payloadEncoding>BASE64"
                                         "</payloadEncoding><source>") +
                                 kInvalidXml + "</source><destinations></destinations></data>");
  SuiteMessage untyped(nullptr);
  EXPECT_EQ(untyped.GetTypeSize(), 1u);
}

TEST(SuiteMessage, WritesGoldenDataElement) {
  SuiteMessage message(kType);
  message.SetPayload("abc");
  message.SetSource(MakeEndPoint("1", "src", "1.0"));
  const EndPoint destinations[] = {MakeEndPoint("2"), MakeEndPoint("3")};
  message.SetDestinations(destinations, 2);
  EXPECT_EQ(DataOf(message),
            "<data><payload>YWJj\n</payload><payloadEncoding>BASE64</payloadEncoding><source>"
            "<endPoint><endPointId>1</endPointId><appId>src</appId><appVersion>1.0</appVersion>"
            "</endPoint></source><destinations>" +
                EndPointXml(destinations[0]) + EndPointXml(destinations[1]) +
                "</destinations></data>");
}

TEST(SuiteMessage, PayloadIsStoredAsBase64) {
  SuiteMessage message(kType);
  message.SetPayload("abc");
  EXPECT_EQ(message.GetPayloadSize(), 4u);
  EXPECT_EQ(PayloadOf(message), "abc");
  EXPECT_EQ(StoredPayload(message), "YWJj\n");

  message.SetPayload(std::string(54, 'x').c_str());
  EXPECT_EQ(StoredPayload(message).size(), 74u);
  EXPECT_EQ(StoredPayload(message).substr(72), "\n\n");

  message.SetPayload("", 0);
  EXPECT_EQ(StoredPayload(message), "\n");
  EXPECT_EQ(message.GetPayloadSize(), 1u);

  const char bytes[] = {'a', 'b', '\0', 'c', 'd'};
  message.SetPayload(bytes, 5);
  EXPECT_EQ(message.GetPayloadSize(), 6u);
  EXPECT_EQ(PayloadOf(message), std::string(bytes, 5));

  message.SetPayload(nullptr);
  EXPECT_EQ(message.GetPayloadSize(), 1u);
  EXPECT_EQ(StoredPayload(message), "");
  message.SetPayload(nullptr, 3);
  EXPECT_EQ(message.GetPayloadSize(), 1u);
  message.GetPayload(nullptr);
}

TEST(SuiteMessage, Destinations) {
  SuiteMessage message(kType);
  message.SetDestination(MakeEndPoint("9"));
  ASSERT_EQ(message.GetDestinationCount(), 1u);
  EXPECT_EQ(DestinationsOf(message)[0], MakeEndPoint("9"));
  message.SetDestinations(nullptr, 5);
  EXPECT_EQ(message.GetDestinationCount(), 0u);
  const EndPoint two[] = {MakeEndPoint("1"), MakeEndPoint("2")};
  message.SetDestinations(two, 0);
  EXPECT_EQ(message.GetDestinationCount(), 0u);
  message.GetDestinations(nullptr);
}

TEST(SuiteMessage, IsSuiteMessage) {
  EXPECT_TRUE(SuiteMessage::IsSuiteMessage(SuiteMessage("kestro.SuiteMessage.")));
  EXPECT_TRUE(SuiteMessage::IsSuiteMessage(SuiteMessage(kType)));
  EXPECT_FALSE(SuiteMessage::IsSuiteMessage(SuiteMessage("kestro.suitemessage.x")));
  EXPECT_FALSE(SuiteMessage::IsSuiteMessage(SuiteMessage("kestro.SuiteMessage")));
  EXPECT_FALSE(SuiteMessage::IsSuiteMessage(SuiteMessage(nullptr)));
  EXPECT_FALSE(SuiteMessage::IsSuiteMessage(SuiteMessage("kestro.ErrorMessage")));
}

TEST(SuiteMessage, DataRoundTrip) {
  SuiteMessage message(kType);
  message.SetPayload(std::string(300, '\x05').c_str());
  message.SetSource(MakeEndPoint("1", "a&b", "<1>"));
  const EndPoint destinations[] = {MakeEndPoint("2"), MakeEndPoint("3", "x y ", "")};
  message.SetDestinations(destinations, 2);

  SuiteMessage read("kestro.SuiteMessage.other");
  read.SetData(DataOf(message).c_str());
  EXPECT_EQ(KESTRO_TEXT(read, GetType), "kestro.SuiteMessage.other");
  EXPECT_EQ(PayloadOf(read), std::string(300, '\x05'));
  EXPECT_EQ(read.GetSource(), message.GetSource());
  ASSERT_EQ(read.GetDestinationCount(), 2u);
  EXPECT_EQ(DestinationsOf(read)[1], destinations[1]);
  EXPECT_EQ(DataOf(read), DataOf(message));
}

TEST(SuiteMessage, SetDataFillsMissingChildrenWithDefaults) {
  SuiteMessage message(kType);
  message.SetPayload("old");
  message.SetSource(MakeEndPoint("1"));
  message.SetDestination(MakeEndPoint("2"));
  message.SetData("<data><payload>eHl6</payload></data>");
  EXPECT_EQ(PayloadOf(message), "xyz");
  EXPECT_EQ(message.GetSource(), INVALID_ENDPOINT);
  EXPECT_EQ(message.GetDestinationCount(), 0u);

  message.SetData("<data/>");
  EXPECT_EQ(StoredPayload(message), "");
  EXPECT_EQ(message.GetPayloadSize(), 1u);
}

TEST(SuiteMessage, SourceMustBeExactlyOneEndPoint) {
  const std::string two = EndPointXml(MakeEndPoint("1")) + EndPointXml(MakeEndPoint("2"));
  SuiteMessage message(kType);
  message.SetData(("<data><source>" + two + "</source></data>").c_str());
  EXPECT_EQ(message.GetSource(), INVALID_ENDPOINT);
  message.SetData(
      ("<data><source><x/>" + EndPointXml(MakeEndPoint("5")) + "</source></data>").c_str());
  EXPECT_EQ(message.GetSource(), MakeEndPoint("5"));
}

TEST(SuiteMessage, IncompleteDestinationsAreKeptAsInvalid) {
  SuiteMessage message(kType);
  message.SetData(("<data><destinations>" + EndPointXml(MakeEndPoint("1")) +
                   "<other/><endPoint><endPointId>2</endPointId></endPoint></destinations></data>")
                      .c_str());
  ASSERT_EQ(message.GetDestinationCount(), 2u);
  EXPECT_EQ(DestinationsOf(message)[1], INVALID_ENDPOINT);
}

TEST(SuiteMessage, Kvl9PayloadIsNeverDecoded) {
  SuiteMessage message(kType);
  message.SetData(
      "<data><payload>opaque</payload><payloadEncoding>KVL9_BASE64</payloadEncoding></data>");
  EXPECT_EQ(message.GetPayloadSize(), 1u);
  EXPECT_EQ(PayloadOf(message), "");
  const std::string data = DataOf(message);
  EXPECT_NE(data.find("<payload>opaque</payload><payloadEncoding>KVL9_BASE64</payloadEncoding>"),
            std::string::npos);
  message.SetPayload("x");  // a payload set by the host is BASE64 again
  EXPECT_NE(DataOf(message).find("<payloadEncoding>BASE64<"), std::string::npos);
}

TEST(SuiteMessage, UnreadableDataChangesNothing) {
  SuiteMessage message(kType);
  message.SetPayload("keep");
  message.SetDestination(MakeEndPoint("1"));
  const std::string before = DataOf(message);
  for (const char *data : {static_cast<const char *>(nullptr), "", "garbage", "<data><payload>",
                           "<Data><payload>eA==</payload></Data>", "<message><data/></message>"}) {
    message.SetData(data);
    EXPECT_EQ(DataOf(message), before) << (data ? data : "null");
  }
}

TEST(SuiteMessage, ReceivedPayloadTextIsWrittenEscaped) {
  SuiteMessage message(kType);
  message.SetData("<data><payload>a&amp;b&lt;/payload&gt;</payload></data>");
  EXPECT_EQ(StoredPayload(message), "a&amp;b&lt;/payload&gt;");
  SuiteMessage again(kType);
  again.SetData(DataOf(message).c_str());
  EXPECT_EQ(DataOf(again), DataOf(message));
}

TEST(SuiteMessage, CopyAndAssignment) {
  SuiteMessage original(kType);
  original.SetPayload("abc");
  original.SetSource(MakeEndPoint("1"));
  original.SetDestination(MakeEndPoint("2"));

  std::unique_ptr<KestroMessage> clone(original.Clone());
  SuiteMessage copy(original);
  original.SetPayload("changed");
  original.SetDestinations(nullptr, 0);
  EXPECT_EQ(PayloadOf(copy), "abc");
  EXPECT_EQ(copy.GetDestinationCount(), 1u);
  EXPECT_EQ(KESTRO_TEXT(*clone, GetType), kType);
  EXPECT_EQ(PayloadOf(dynamic_cast<SuiteMessage &>(*clone)), "abc");

  SuiteMessage target("kestro.SuiteMessage.target");
  target = copy;
  EXPECT_EQ(KESTRO_TEXT(target, GetType), "kestro.SuiteMessage.target");
  EXPECT_EQ(PayloadOf(target), "abc");
  EXPECT_EQ(target.GetSource(), MakeEndPoint("1"));
  EXPECT_EQ(DestinationsOf(target)[0], MakeEndPoint("2"));
  SuiteMessage &self = target;
  target = self;
  EXPECT_EQ(PayloadOf(target), "abc");
}

}  // namespace
