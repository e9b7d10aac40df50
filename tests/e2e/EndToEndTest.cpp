// Two host processes on one bus, whose broker the first host's library
// launches through the user's preference, on a private identifier and a
// private configuration folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>

#include "BusSteps.h"
#include "Eventually.h"
#include "HostProcess.h"
#include "PrivateBus.h"

namespace {

using qkfoundation::testsupport::Eventually;
using qkfoundation::testsupport::HostPair;
using qkfoundation::testsupport::HostProcess;
using qkfoundation::testsupport::PrivateBus;

constexpr const char *kAppA = "com.example.e2e.A";
constexpr const char *kAppB = "com.example.e2e.B";
// An application of the broker's table that the launch test starts: it
// makes the file named by its command line.
constexpr const char *kTouchSpecifier = "com.example.e2e.Touch";
constexpr const char *kTouchProgram = "/usr/bin/touch";

class EndToEndTest : public ::testing::Test {
 protected:
  PrivateBus bus{KESTRO_E2E_HOST, KESTRO_E2E_BROKER, {{kTouchSpecifier, kTouchProgram}}};
  HostPair pair;
};

TEST_F(EndToEndTest, TheLibraryLaunchesOneBrokerThroughThePreference) {
  MeetOnBus(bus, kAppA, kAppB, pair);
  ASSERT_FALSE(HasFailure());
  EXPECT_EQ(bus.Brokers().size(), 1u) << Story(bus, *pair.hostA, pair.hostB.get());
  struct stat pipe {};
  ASSERT_EQ(::stat(bus.ControlPath().c_str(), &pipe), 0) << bus.ControlPath();
  EXPECT_TRUE(S_ISSOCK(pipe.st_mode));
}

TEST_F(EndToEndTest, HostsStartingAtOnceShareOneBroker) {
  // Both libraries find no broker and launch one; the later one leaves.
  pair.hostA = bus.StartHost(kAppA);
  pair.hostB = bus.StartHost(kAppB);
  std::string rest;
  ASSERT_TRUE(pair.hostA->ExpectRest("ready ", rest)) << Story(bus, *pair.hostA, pair.hostB.get());
  ASSERT_TRUE(pair.hostB->ExpectRest("ready ", rest)) << Story(bus, *pair.hostA, pair.hostB.get());
  const std::string bId = AwaitPeer(bus, *pair.hostA, "wait-peer", kAppB).id;
  AwaitPeer(bus, *pair.hostB, "wait-peer", kAppA);
  ASSERT_FALSE(HasFailure());
  // The broker that found the other one answering may still be on its way out.
  EXPECT_TRUE(Eventually([&] { return bus.Brokers().size() == 1u; }))
      << Story(bus, *pair.hostA, pair.hostB.get());
  ExpectDelivery(bus, *pair.hostA, kAppA, *pair.hostB, bId, 1024);
}

TEST_F(EndToEndTest, SuiteMessagesArriveByteForByteBothWays) {
  MeetOnBus(bus, kAppA, kAppB, pair);
  ASSERT_FALSE(HasFailure());
  for (const std::size_t size : {std::size_t{0}, std::size_t{1024}, std::size_t{1} << 20}) {
    SCOPED_TRACE(std::to_string(size) + " bytes");
    ExpectDelivery(bus, *pair.hostA, kAppA, *pair.hostB, pair.b.id, size);
    ExpectDelivery(bus, *pair.hostB, kAppB, *pair.hostA, pair.a.id, size);
  }
}

TEST_F(EndToEndTest, SendingToAHostThatIsGoneGetsDestinationUnreachable) {
  MeetOnBus(bus, kAppA, kAppB, pair);
  ASSERT_FALSE(HasFailure());
  pair.hostB->Command("quit");
  ASSERT_TRUE(pair.hostB->WaitForExit(std::chrono::seconds(60)))
      << Story(bus, *pair.hostA, pair.hostB.get());
  EXPECT_EQ(pair.hostB->ExitStatus(), 0);

  // The broker drops a registration a while after its poll's connection
  // closed, and then sends the new endpoint list.
  std::string line;
  pair.hostA->Command("wait-gone " + pair.b.id);
  ASSERT_TRUE(pair.hostA->Expect("gone ", line)) << Story(bus, *pair.hostA);
  pair.hostA->Command("send " + pair.b.id + " 16");
  ASSERT_TRUE(pair.hostA->Expect("sent ", line)) << Story(bus, *pair.hostA);
  EXPECT_EQ(line, "sent 0");  // the broker took it; the error comes as a message
  std::string rest;
  ASSERT_TRUE(pair.hostA->ExpectRest("error ", rest)) << Story(bus, *pair.hostA);
  EXPECT_EQ(rest.substr(0, rest.find(' ')), "DestinationUnreachable") << rest;
  EXPECT_NE(rest.find("kestro.SuiteMessage.e2e.Payload"), std::string::npos) << rest;
  EXPECT_NE(rest.find(">" + pair.b.id + "<"), std::string::npos)
      << "the fault names " << pair.b.id << ": " << rest;
}

TEST_F(EndToEndTest, ControlRequestsAreAnsweredThroughTheirCallbacks) {
  pair.hostA = JoinBus(bus, kAppA, pair.a);
  ASSERT_FALSE(HasFailure());
  const std::string launched = bus.Dir() / "launched";
  struct Case {
    const char *name;
    std::string command;
    std::string kind;
    // The answer after "answer <kind> <sequence id> ".
    std::string answer;
  };
  const Case cases[] = {
      {"installed", "installed " + std::string(PrivateBus::kHostSpecifier), "installed", "0 true"},
      {"not in the table", "installed com.example.e2e.Missing", "installed", "7 false"},
      {"running", "running " + std::string(PrivateBus::kHostSpecifier), "running", "0 true"},
      {"installed, not running", "running " + std::string(kTouchSpecifier), "running", "0 false"},
      {"path", "path " + std::string(PrivateBus::kHostSpecifier), "path", "0 " + bus.HostProgram()},
      {"process id", "pid " + std::string(PrivateBus::kHostSpecifier), "pid",
       "0 " + std::to_string(pair.hostA->Pid())},
      {"specifiers", "specifiers", "specifiers",
       "0 2 " + std::string(PrivateBus::kHostSpecifier) + " " + kTouchSpecifier},
      {"launch", "launch " + std::string(kTouchSpecifier) + " " + launched, "launch", "0"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string rest;
    pair.hostA->Command(c.command);
    ASSERT_TRUE(pair.hostA->ExpectRest("request " + c.kind + " ", rest)) << Story(bus, *pair.hostA);
    const std::string sequenceId = rest.substr(0, rest.find(' '));
    EXPECT_EQ(rest, sequenceId + " 0") << "the broker took the request";
    ASSERT_TRUE(pair.hostA->ExpectRest("answer " + c.kind + " " + sequenceId + " ", rest))
        << Story(bus, *pair.hostA);
    EXPECT_EQ(rest, c.answer);
  }
  // The launched program really ran.
  struct stat made {};
  EXPECT_TRUE(Eventually([&] { return ::stat(launched.c_str(), &made) == 0; },
                         std::chrono::seconds(60)))
      << launched << Story(bus, *pair.hostA);
}

}  // namespace
