// The calls on a bus of their own, with a session that fails on purpose: a
// poll that leaves by an exception must not leave its connection with the
// bus to be woken once the connection has gone.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "AppTable.h"
#include "BrokerCalls.h"
#include "BrokerTestSupport.h"
#include "Bus.h"
#include "BusEvent.h"
#include "CallSession.h"
#include "ControlAnswers.h"
#include "kestro/EndPoint.h"

namespace brokertest {
namespace {

using namespace ostrel::kestro::broker;

IQKType *PollRequest(const std::string &session) {
  IQKMutableMap *params = IQKMutableMap::Map(4);
  params->Set(Str("xwi.serviceId"), Str("c"));
  params->Set(Str("sessionid"), Str(session));
  params->Set(Str("appid"), Str("app"));
  params->Set(Str("appversion"), Str("1"));
  IQKType *items[] = {Str(BrokerCalls::kWaitForEvent), params};
  return IQKList::List(2, items);
}

// Answers replies into nothing; its wait fails once asked to.
class FailingSession : public CallSession {
 public:
  long ConnectionId() override { return 1; }
  WaitOutcome WaitForEvents(double) override {
    if (failWait) throw std::runtime_error("the wait failed");
    return WaitOutcome::kTimedOut;
  }
  void Reply(int, qkfoundation::data::IQKMap *) override { ++replies; }
  void WakePoll() noexcept override {
    if (gone) ++wokenAfterGone;
  }

  bool failWait = false;
  bool gone = false;
  int replies = 0;
  int wokenAfterGone = 0;
};

class BrokerCallsTest : public qkfoundation::testsupport::PoolTest {};

TEST_F(BrokerCallsTest, PollThatFailsWhileItWaitsIsNoLongerWoken) {
  Bus bus(BusSettings{});
  const ControlAnswers control{AppTable()};
  BrokerCalls calls(bus, control);
  FailingSession session;
  ASSERT_TRUE(calls.Handle(PollRequest("s"), session));  // the arrival's list
  ASSERT_EQ(session.replies, 1);
  session.failWait = true;
  EXPECT_THROW(calls.Handle(PollRequest("s"), session), std::runtime_error);
  session.gone = true;  // its connection ends with the exception

  // Another sender's broadcast reaches the registration, whose poll is over.
  ASSERT_TRUE(bus.RouteSuiteMessage({"other", "c"},
                                    BusEvent::Routed(Str("kestro.SuiteMessage.test.Note"), Str("a"),
                                                     Str("1"), Str("x"), nullptr),
                                    "kestro.SuiteMessage.test.Note", {})
                  .accepted);
  EXPECT_EQ(session.wokenAfterGone, 0);
}

}  // namespace
}  // namespace brokertest
