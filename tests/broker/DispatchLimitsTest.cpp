// What one dispatch may ask of the broker: the destinations it names, the
// texts of it that reach the log, and the room a host that stops polling
// takes from the others.

#include <string>
#include <vector>

#include "BrokerTestSupport.h"
#include "kestro/ErrorMessage.h"

namespace brokertest {
namespace {

using ostrel::kestro::api5::ErrorMessage;

const char *const kNote = "kestro.SuiteMessage.test.Note";

// The faults of the "DestinationUnreachable" errors among `events`.
std::vector<std::string> Faults(const std::vector<Event> &events) {
  std::vector<std::string> faults;
  for (const Event &event : events) {
    if (event.type != ErrorMessage::TYPE) continue;
    ErrorMessage error;
    error.SetData(event.data.c_str());
    EXPECT_EQ(TextOf(error, &ErrorMessage::GetErrorSize, &ErrorMessage::GetError),
              "DestinationUnreachable");
    faults.push_back(TextOf(error, &ErrorMessage::GetFaultSize, &ErrorMessage::GetFault));
  }
  return faults;
}

std::vector<std::string> UnknownIds(int count) {
  std::vector<std::string> ids;
  for (int i = 0; i < count; ++i) ids.push_back("nobody-" + std::to_string(i));
  return ids;
}

class DispatchLimitsTest : public BrokerTest {};

TEST_F(DispatchLimitsTest, MessageNamesAtMost4096Destinations) {
  StartBroker();
  TestHost &sender = Host("com.example.Sender");
  sender.Join();
  const DispatchReply refused = sender.Dispatch(kNote, SuiteData("x", UnknownIds(4097)));
  ASSERT_TRUE(refused.ok) << refused.failure;
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.message.find("at most 4096 destinations"), std::string::npos)
      << refused.message;

  // At the cap, each destination that names nobody gets its error.
  std::vector<std::string> ids = UnknownIds(4095);
  ids.push_back(ids.front());  // named twice, reported once
  ASSERT_EQ(sender.Dispatch(kNote, SuiteData("x", ids)).status, 0);
  const PollReply reply = sender.Poll();
  ASSERT_TRUE(reply.ok) << reply.failure;
  EXPECT_EQ(Faults(reply.events).size(), 4095u);
  EXPECT_EQ(reply.events.size(), 4095u);
}

// A fault names the type cut short, and the log shows a client's texts cut
// and with their control characters escaped: no request writes a huge log or
// a line of its own.
TEST_F(DispatchLimitsTest, ClientTextsAreCutInFaultsAndCutAndEscapedInTheLog) {
  StartBroker();
  const std::string forged = "\n2027-01-01 00:00:00:000 : INFO  forged line";
  TestHost &sender = Host("com.example.Sender" + forged);
  sender.Join();
  const std::string tail(100000, 'z');
  const std::string type = std::string(kNote) + forged + tail;
  ASSERT_EQ(sender.Dispatch(type, SuiteData("x", {"4711"})).status, 0);
  const PollReply reply = sender.Poll();
  const std::vector<std::string> faults = Faults(reply.events);
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_LT(faults[0].size(), 2048u);
  EXPECT_NE(faults[0].find("<endPointId>4711</endPointId>"), std::string::npos) << faults[0];
  // Refused lines name the type and the application id too.
  ASSERT_EQ(sender.Dispatch(type, SuiteData("x", UnknownIds(4097))).status, 1);
  ASSERT_EQ(sender.Dispatch("kestro.test.Other" + forged + tail, "").status, 0);

  const std::string log = ReadFile(LogPath());
  EXPECT_EQ(log.find(forged), std::string::npos) << log.substr(0, 4096);
  EXPECT_NE(log.find("\\x0a2027-01-01 00:00:00:000 : INFO  forged line"), std::string::npos)
      << log.substr(0, 4096);
  EXPECT_EQ(log.find(std::string(1000, 'z')), std::string::npos) << "the type was logged whole";
  EXPECT_LT(log.size(), 64u * 1024) << log.substr(0, 4096);
}

// A host that polled once and stopped fills its own share of the queued
// bytes only: dispatches to the others go on, and a message to it and to
// another reaches the other while the sender hears that it had no room.
TEST_F(DispatchLimitsTest, StuckHostFillsOnlyItsOwnQueue) {
  StartBroker();
  TestHost &stuck = Host("com.example.Stuck");
  stuck.Join();
  TestHost &other = Host("com.example.Other");
  other.Join();
  TestHost &sender = Host("com.example.Sender");
  sender.Join();
  other.Poll();  // the sender's arrival

  // 4 MiB of text, 8 MiB as the broker counts it: the share (32 MiB) is
  // reached after a few, the broker-wide cap (256 MiB) only after 30.
  const std::string big = SuiteData(std::string(4 << 20, 'x'), {stuck.EndPointId()});
  int accepted = 0;
  DispatchReply reply;
  while ((reply = sender.Dispatch(kNote, big)).status == 0) {
    ASSERT_TRUE(reply.ok) << reply.failure;
    ASSERT_LT(++accepted, 40) << Log();
  }
  EXPECT_LE(accepted, 5);
  EXPECT_NE(reply.message.find("endpoint " + stuck.EndPointId() + " is full"), std::string::npos)
      << reply.message;

  ASSERT_EQ(sender.Dispatch(kNote, SuiteData("one", {other.EndPointId()})).status, 0) << Log();
  ASSERT_EQ(
      sender.Dispatch(kNote, SuiteData("both", {stuck.EndPointId(), other.EndPointId()})).status,
      0);
  const PollReply served = other.Poll();
  ASSERT_EQ(served.events.size(), 2u) << Log();
  EXPECT_EQ(PayloadOf(served.events[0]), "one");
  EXPECT_EQ(PayloadOf(served.events[1]), "both");
  const std::vector<std::string> faults = Faults(sender.Join());
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_NE(faults[0].find("<endPointId>" + stuck.EndPointId() + "</endPointId>"),
            std::string::npos)
      << faults[0];
}

}  // namespace
}  // namespace brokertest
