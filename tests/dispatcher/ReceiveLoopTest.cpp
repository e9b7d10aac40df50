// The receive loop: what each long-poll reply delivers, the passes that
// follow each other without pause, the back-off after failures (seen
// through the test's timing, never waited out), and termination during a
// back-off.
#include <sys/stat.h>

#include <typeinfo>

#include "ConnectionTestSupport.h"
#include "base/QKExceptions.h"
#include "data/IQKList.h"
#include "data/IQKMap.h"
#include "data/IQKMutableList.h"
#include "data/IQKMutableMap.h"
#include "data/IQKNull.h"
#include "data/IQKNumber.h"
#include "data/QKStringLiteral.h"

namespace dispatchertest {
namespace {

using kestro_test::BrokerEvent;
using qkfoundation::IQKType;
using qkfoundation::data::IQKList;
using qkfoundation::data::IQKMap;
using qkfoundation::data::IQKMutableList;
using qkfoundation::data::IQKMutableMap;
using qkfoundation::data::IQKNull;
using qkfoundation::data::IQKNumber;
using qkfoundation::data::IQKString;

IQKMap *EventMap(const char *type) {
  IQKMutableMap *event = IQKMutableMap::Map(1);
  event->Set(QK_LITERAL("type"), IQKString::UTF8String(type));
  return event;
}

// {"status": 0, "event": elements}.
IQKMap *ReplyWith(std::vector<IQKType *> elements) {
  IQKMutableList *list = IQKMutableList::List(static_cast<int>(elements.size()));
  for (IQKType *element : elements) list->Add(element);
  IQKMutableMap *reply = IQKMutableMap::Map(2);
  reply->Set(QK_LITERAL("status"), IQKNumber::Int(0));
  reply->Set(QK_LITERAL("event"), list);
  return reply;
}

class ReceiveLoopTest : public ConnectionTest {
 protected:
  void SetUp() override {
    ConnectionTest::SetUp();
    StartBroker();
  }
  // Registers and waits for the first poll to be held.
  void StartLoop() {
    Register();
    ASSERT_TRUE(Broker().WaitForHeldPolls(1));
  }
  // Ends the connection when it goes: declared after a local that the
  // receive loop uses, it ends the loop before that local is gone.
  struct DisconnectFirst {
    ReceiveLoopTest *test;
    ~DisconnectFirst() { test->Disconnect(); }
  };
};

TEST_F(ReceiveLoopTest, ReplyWithOnlyAStatusDeliversNothingAndPollsAgainAtOnce) {
  StartLoop();
  IQKMap *reply = StatusReply(IQKNumber::Int(0));
  Broker().QueuePoll(reply);
  Broker().QueuePoll(reply);
  ASSERT_TRUE(Broker().WaitForPolls(3));
  EXPECT_TRUE(listener_.Events().empty());
  EXPECT_TRUE(timing_.BackOffs().empty());
  // Every pass asked for the cached service with the first time-out, and
  // all polls used one connection.
  for (const TestTiming::Pass &pass : timing_.Passes()) {
    EXPECT_FALSE(pass.force);
    EXPECT_EQ(pass.launchTimeout, 120.0);
  }
  EXPECT_EQ(Broker().Peer().Connections().size(), 1u);
}

TEST_F(ReceiveLoopTest, EventsArriveInListOrderWithTheReplysStatusAndMessage) {
  StartLoop();
  Broker().QueueEvents(1, "m",
                       {BrokerEvent("kestro.SuiteMessage.A", "app.a", "1.0", "ext", "<a/>"),
                        BrokerEvent("kestro.SuiteMessage.B", "app.b", "2.0", "", "<b/>")});
  ASSERT_TRUE(listener_.WaitForEvents(2));
  const std::vector<EventData> events = listener_.Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].type, "kestro.SuiteMessage.A");
  EXPECT_EQ(events[0].appId, "app.a");
  EXPECT_EQ(events[0].appVersion, "1.0");
  EXPECT_EQ(events[0].extensionId, "ext");
  EXPECT_EQ(events[0].data, "<a/>");
  EXPECT_EQ(events[1].type, "kestro.SuiteMessage.B");
  EXPECT_EQ(events[1].extensionId, "");  // the record serves both: rewritten
  for (const EventData &event : events) {
    EXPECT_EQ(event.status, 1);  // delivered though not 0
    EXPECT_EQ(event.message, "m");
    EXPECT_EQ(event.scope, 0);
    EXPECT_EQ(event.libVersion, 0);
  }
  ASSERT_TRUE(Broker().WaitForPolls(2));
  EXPECT_TRUE(timing_.BackOffs().empty());
}

TEST_F(ReceiveLoopTest, EventWithOnlyATypeLeavesTheOtherFieldsEmpty) {
  StartLoop();
  Broker().QueuePoll(ReplyWith({EventMap("kestro.GetEndPoints")}));
  ASSERT_TRUE(listener_.WaitForEvents(1));
  const EventData event = listener_.Events()[0];
  EXPECT_EQ(event.type, "kestro.GetEndPoints");
  EXPECT_EQ(event.appId, "");
  EXPECT_EQ(event.appVersion, "");
  EXPECT_EQ(event.extensionId, "");
  EXPECT_EQ(event.data, "");
  EXPECT_EQ(event.message, "");
  EXPECT_EQ(event.status, 0);
  EXPECT_EQ(event.scope, 0);
  EXPECT_EQ(event.libVersion, 0);
}

// A malformed element no longer costs the well-formed events after it: all
// of those arrive, in order, and the reply still counts as a failed pass
// (5.1 s back-off, a fresh service for the next poll).
TEST_F(ReceiveLoopTest, MalformedElementsAreSkippedAndThePassFails) {
  IQKMutableMap *badEntry = IQKMutableMap::Map(2);
  badEntry->Set(QK_LITERAL("type"), QK_LITERAL("bad"));
  badEntry->Set(QK_LITERAL("appid"), IQKNumber::Int(7));
  struct Case {
    const char *label;
    IQKType *bad;
  };
  const Case cases[] = {
      {"a string", QK_LITERAL("not a map")},
      {"a null", IQKNull::Null()},
      {"an entry that is not a string", badEntry},
      {"a list", IQKList::List(0, nullptr)},
  };
  StartLoop();
  std::size_t delivered = 0;
  std::size_t polls = 1;
  std::size_t connections = 1;
  std::size_t backOffs = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    Broker().QueuePoll(ReplyWith({EventMap("first"), c.bad, EventMap("third")}));
    ASSERT_TRUE(timing_.WaitForBackOffs(++backOffs));
    const std::vector<EventData> events = listener_.Events();
    ASSERT_EQ(events.size(), delivered + 2);
    EXPECT_EQ(events[delivered].type, "first");
    EXPECT_EQ(events[delivered + 1].type, "third");
    delivered += 2;
    EXPECT_DOUBLE_EQ(timing_.BackOffs().back(), 5.1);
    timing_.EndBackOff();
    ASSERT_TRUE(Broker().WaitForHeldPolls(1));
    ASSERT_TRUE(Broker().WaitForPolls(++polls));
    // The poll after the failure came on a fresh service: a new connection,
    // asked for with force and the short launch time-out.
    EXPECT_EQ(Broker().Peer().Connections().size(), ++connections);
    const TestTiming::Pass pass = timing_.Passes().back();
    EXPECT_TRUE(pass.force);
    EXPECT_EQ(pass.launchTimeout, 3.0);
  }
}

// A listener's exception ends the pass where it came: the rest of that
// reply is lost, even when the exception is of the kind a malformed element
// raises, and the pass counts as failed.
TEST_F(ReceiveLoopTest, AListenerThatThrowsEndsThePass) {
  struct ThrowingListener : RecordingListener {
    void Finished(const EventData &event) override {
      RecordingListener::Finished(event);
      if (event.type == "first") {
        qkfoundation::base::QKBadCast::Throw(typeid(IQKMap), QK_LITERAL("from the listener"));
      }
    }
  } listener;
  DisconnectFirst endFirst{this};
  ASSERT_EQ(Connect()->RegisterForEvents("test.channel", "a", "b", &listener), MESSAGE_ERROR_NONE);
  ASSERT_TRUE(Broker().WaitForHeldPolls(1));
  Broker().QueuePoll(ReplyWith({EventMap("first"), EventMap("second")}));
  ASSERT_TRUE(timing_.WaitForBackOffs(1));
  EXPECT_DOUBLE_EQ(timing_.BackOffs()[0], 5.1);
  ASSERT_EQ(listener.Events().size(), 1u);
  EXPECT_EQ(listener.Events()[0].type, "first");
  timing_.EndBackOff();
  ASSERT_TRUE(Broker().WaitForPolls(2));
  EXPECT_EQ(listener.Events().size(), 1u);
}

TEST_F(ReceiveLoopTest, MalformedRepliesFailThePassWithoutDelivering) {
  struct Case {
    const char *label;
    const char *key;  // the entry that is wrong, or null for a missing status
    IQKType *value;
  };
  const Case cases[] = {
      {"no status", nullptr, nullptr},
      {"status not a number", "status", QK_LITERAL("0")},
      {"message not a string", "message", IQKNumber::Int(1)},
      {"event not a list", "event", EventMap("x")},
  };
  StartLoop();
  std::size_t polls = 1;
  std::size_t backOffs = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    IQKMutableMap *reply = IQKMutableMap::Map(3);
    if (c.key) reply->Set(QK_LITERAL("status"), IQKNumber::Int(0));
    if (c.key) reply->Set(IQKString::UTF8String(c.key), c.value);
    Broker().QueuePoll(reply);
    ASSERT_TRUE(timing_.WaitForBackOffs(++backOffs));
    EXPECT_DOUBLE_EQ(timing_.BackOffs().back(), 5.1);
    timing_.EndBackOff();
    ASSERT_TRUE(Broker().WaitForPolls(++polls));
  }
  EXPECT_TRUE(listener_.Events().empty());
}

// No broker at all (its executable is a folder, so the launch fails at
// once): every pass obtains its service first, so each waits 5.1 s.
TEST_F(ReceiveLoopTest, WithNoBrokerEveryBackOffIsTheFirstOne) {
  Broker().Stop();
  ::unlink(SharedSupportBroker().c_str());
  ASSERT_EQ(::mkdir(SharedSupportBroker().c_str(), 0700), 0);
  Register();
  for (std::size_t n = 1; n <= 4; ++n) {
    ASSERT_TRUE(timing_.WaitForBackOffs(n));
    EXPECT_DOUBLE_EQ(timing_.BackOffs()[n - 1], 5.1);
    timing_.EndBackOff();
  }
  EXPECT_TRUE(listener_.Events().empty());
}

// When the service itself cannot be had (the specifier file cannot be read),
// the back-off grows: 5.1 after the pass that failed later, then 15.1 and
// 30.1, and stays at 30.1 however long the fault lasts; once it is gone the
// next poll comes.
TEST_F(ReceiveLoopTest, BackOffGrowsWhileTheServiceCannotBeObtainedUpTo30Point1) {
  StartLoop();
  MakeParents(Root() + kSpecifierFile);
  ASSERT_EQ(::mkdir((Root() + kSpecifierFile).c_str(), 0700), 0);
  Broker().QueuePollClose();
  const std::vector<double> expected = {5.1, 15.1, 30.1, 30.1, 30.1, 30.1, 30.1};
  for (std::size_t n = 1; n <= expected.size(); ++n) {
    ASSERT_TRUE(timing_.WaitForBackOffs(n));
    EXPECT_DOUBLE_EQ(timing_.BackOffs()[n - 1], expected[n - 1]) << "back-off " << n;
    if (n < expected.size()) timing_.EndBackOff();
  }
  ::rmdir((Root() + kSpecifierFile).c_str());
  timing_.EndBackOff();
  ASSERT_TRUE(Broker().WaitForPolls(2));
  ASSERT_TRUE(Broker().WaitForHeldPolls(1));
  const std::vector<TestTiming::Pass> passes = timing_.Passes();
  ASSERT_EQ(passes.size(), expected.size() + 1);
  EXPECT_FALSE(passes[0].force);
  EXPECT_EQ(passes[0].launchTimeout, 120.0);
  for (std::size_t i = 1; i < passes.size(); ++i) {
    EXPECT_TRUE(passes[i].force);
    EXPECT_EQ(passes[i].launchTimeout, 3.0);
  }
  // A success starts the count again.
  Broker().QueuePollClose();
  ASSERT_TRUE(timing_.WaitForBackOffs(expected.size() + 1));
  EXPECT_DOUBLE_EQ(timing_.BackOffs().back(), 5.1);
}

TEST_F(ReceiveLoopTest, AnUpdateWithoutABrokerProcessFailsThePass) {
  StartLoop();
  ASSERT_TRUE(semaphore_.Create(0));
  Broker().QueuePollClose();
  ASSERT_TRUE(timing_.WaitForBackOffs(1));
  timing_.EndBackOff();
  ASSERT_TRUE(timing_.WaitForBackOffs(2));
  EXPECT_DOUBLE_EQ(timing_.BackOffs()[1], 5.1);  // failed after the service
  EXPECT_EQ(Broker().Calls(kestro_test::ScriptedBroker::kPoll).size(), 1u);
  semaphore_.Remove();
  timing_.EndBackOff();
  ASSERT_TRUE(Broker().WaitForPolls(2));
}

TEST_F(ReceiveLoopTest, TerminateEndsABackOffAtOnce) {
  StartLoop();
  timing_.Stop();  // from now on a back-off waits 600 s unless woken
  Broker().QueuePollClose();
  ASSERT_TRUE(timing_.WaitForBackOffs(1));
  EXPECT_TRUE(EndsWithin([&] { Disconnect(); }));
  EXPECT_EQ(ReceiveThreads(), 0);
}

// Terminate may come between the loop's look at the flag and the start of
// its wait: here it comes while the loop is in the timing's back-off call,
// before the wait on the monitor begins. The loop must not sleep out the
// 600 s.
TEST_F(ReceiveLoopTest, TerminateJustBeforeTheWaitIsNotLost) {
  class LateTiming : public TestTiming {
   public:
    explicit LateTiming(IXWServiceManager *connection) : connection_(connection) {}
    double BackOff(double requested) override {
      TestTiming::BackOff(requested);
      Eventually([this] { return connection_->IsTerminating(); });
      return kStopped;
    }
    IXWServiceManager *connection_;
  };
  IXWServiceManager *connection = Connect();
  LateTiming late(connection);
  late.Stop();
  ReceiveLoopTiming::Set(&late);
  DisconnectFirst endFirst{this};
  ASSERT_EQ(connection->RegisterForEvents("test.channel", "a", "b", &listener_),
            MESSAGE_ERROR_NONE);
  ASSERT_TRUE(Broker().WaitForHeldPolls(1));
  Broker().QueuePollClose();
  ASSERT_TRUE(late.WaitForBackOffs(1));
  EXPECT_TRUE(EndsWithin([&] { Disconnect(); }));
  ReceiveLoopTiming::Set(&timing_);
}

}  // namespace
}  // namespace dispatchertest
