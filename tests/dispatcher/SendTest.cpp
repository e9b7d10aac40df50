// Sending: the exact event map that Send, each control request and the
// endpoint refresh put on the wire; the results that clear the ready flag;
// the refresh that waits for its answer; sequence ids. Needs the process
// configured with the fixture's texts (DispatcherFixture.h).
#include <functional>
#include <limits>
#include <map>
#include <string>

#include "DispatcherFixture.h"
#include "Messages/GetAppPathMessage.h"
#include "Messages/GetEndPointsMessageAccess.h"
#include "Messages/GetProcessIdMessage.h"
#include "Messages/GetSpecifiersMessage.h"
#include "Messages/IsAppInstalledMessage.h"
#include "Messages/IsAppRunningMessage.h"
#include "Messages/LaunchAppMessage.h"
#include "duskwell/BrokerSettings.h"
#include "kestro/GetEndPointsMessage.h"
#include "kestro/KestroMessageErrorCode.h"
#include "kestro/MessageUtil.h"
#include "kestro/SuiteMessage.h"

namespace dispatchertest {
namespace {

using ostrel::kestro::api5::MessageUtil;
using ostrel::kestro::api5::SuiteMessage;
using ostrel::kestro::impl::GetAppPathMessage;
using ostrel::kestro::impl::GetEndPointsMessage;
using ostrel::kestro::impl::GetEndPointsMessageAccess;
using ostrel::kestro::impl::GetProcessIdMessage;
using ostrel::kestro::impl::GetSpecifiersMessage;
using ostrel::kestro::impl::IsAppInstalledMessage;
using ostrel::kestro::impl::IsAppRunningMessage;
using ostrel::kestro::impl::LaunchAppMessage;
using ostrel::kestro::impl::TargetedControlRequest;
using qkfoundation::data::IQKMap;
using qkfoundation::data::IQKNumber;
using qkfoundation::duskwell::BrokerSettings;

using SendTest = DispatcherTest;

// What a targeted request's data element carries.
template <class Request>
std::string Targeted(const std::string &data) {
  Request request;
  request.SetData(data.c_str());
  return "seq " + std::to_string(request.GetSequenceId()) + " target '" +
         request.GetTargetSpecifier() + "'";
}

std::string Launch(const std::string &data) {
  LaunchAppMessage request;
  request.SetData(data.c_str());
  return Targeted<LaunchAppMessage>(data) + " focus " + (request.GetFocus() ? "true" : "false") +
         " cmd '" + request.GetCmdLine() + "'";
}

std::string Specifiers(const std::string &data) {
  GetSpecifiersMessage request;
  request.SetData(data.c_str());
  return "seq " + std::to_string(request.GetSequenceId());
}

std::string Refresh(const std::string &data) {
  GetEndPointsMessage request;
  request.SetData(data.c_str());
  return std::string("refresh ") +
         (GetEndPointsMessageAccess::IsRefreshEndPoints(request) ? "true" : "false");
}

// A suite message of its own application, which the send does not use.
SuiteMessage *ForeignSuiteMessage() {
  static SuiteMessage *message = [] {
    auto *made = new SuiteMessage("kestro.SuiteMessage.test.Hello");
    MessageUtil::SetAppId(*made, "com.example.NotTheHost");
    MessageUtil::SetAppVersion(*made, "9.9");
    made->SetPayload("hello");
    return made;
  }();
  return message;
}

TEST_F(SendTest, EachSendPutsOneExactEventOnTheWire) {
  struct Case {
    const char *name;
    std::function<KestroMessageErrorCode()> send;
    std::string type;
    bool control;  // carries "mode"
    // The data element as the test reads it back.
    std::function<std::string(const std::string &)> read;
    std::string expected;
  };
  const Case cases[] = {
      {"suite message, with the configured application", [this] {
         return dispatcher_->Send(*ForeignSuiteMessage());
       },
       "kestro.SuiteMessage.test.Hello", false,
       [](const std::string &data) { return data; }, DataOf(*ForeignSuiteMessage())},
      {"GetSpecifiers with sequence id 0", [this] { return control_->GetSpecifiers(0); },
       "kestro.ControlMessage.GetSpecifiers.Request", true, Specifiers, "seq 0"},
      {"LaunchApp without a command line",
       [this] { return control_->LaunchApp(7, "com.example.Target", true, nullptr); },
       "kestro.ControlMessage.LaunchApp.Request", true, Launch,
       "seq 7 target 'com.example.Target' focus true cmd ''"},
      {"LaunchApp with an empty target",
       [this] { return control_->LaunchApp(8, "", false, "--open x"); },
       "kestro.ControlMessage.LaunchApp.Request", true, Launch,
       "seq 8 target '' focus false cmd '--open x'"},
      {"IsAppInstalled", [this] { return control_->IsAppInstalled(9, "a.b"); },
       "kestro.ControlMessage.IsAppInstalled.Request", true, Targeted<IsAppInstalledMessage>,
       "seq 9 target 'a.b'"},
      {"IsAppRunning", [this] { return control_->IsAppRunning(10, "a.c"); },
       "kestro.ControlMessage.IsAppRunning.Request", true, Targeted<IsAppRunningMessage>,
       "seq 10 target 'a.c'"},
      {"GetAppPath", [this] { return control_->GetAppPath(11, "a.d"); },
       "kestro.ControlMessage.GetAppPath.Request", true, Targeted<GetAppPathMessage>,
       "seq 11 target 'a.d'"},
      {"GetProcessId with the largest sequence id",
       [this] {
         return control_->GetProcessId(std::numeric_limits<uint64_t>::max(), "a.e");
       },
       "kestro.ControlMessage.GetProcessId.Request", true, Targeted<GetProcessIdMessage>,
       "seq 18446744073709551615 target 'a.e'"},
      {"RefreshEndPoints",
       [this] {
         dispatcher_->RefreshEndPoints();
         return MESSAGE_ERROR_NONE;
       },
       "kestro.GetEndPoints", false, Refresh, "refresh true"},
  };
  const std::string session = Text(XWServiceManager::SessionId());
  std::size_t sent = 0;
  for (const Case &c : cases) {
    EXPECT_EQ(c.send(), MESSAGE_ERROR_NONE) << c.name;
    const std::vector<kestro_test::PeerCall> calls =
        Broker().Calls(kestro_test::ScriptedBroker::kDispatch);
    ASSERT_EQ(calls.size(), ++sent) << c.name;
    EXPECT_EQ(TextEntry(calls.back().params.Get(), "xwi.serviceId"), BrokerSettings::kEventChannel)
        << c.name;
    IQKMap *event = DispatchedEvents().back();
    std::map<std::string, std::string> entries = EntriesOf(event);
    std::map<std::string, std::string> expected = {
        {"type", c.type},           {"scope", "int 0"},           {"appid", kAppId},
        {"appversion", kAppVersion}, {"data", entries["data"]},   {"sessionid", session},
        {"libversion", "int 1"}};
    if (c.control) expected["mode"] = "asynchronous";
    EXPECT_EQ(entries, expected) << c.name;
    EXPECT_EQ(c.read(entries["data"]), c.expected) << c.name;
  }
}

TEST_F(SendTest, ControlRequestsWithoutATargetSendNothing) {
  const std::function<KestroMessageErrorCode()> requests[] = {
      [&] { return control_->LaunchApp(1, nullptr, true, "x"); },
      [&] { return control_->IsAppInstalled(2, nullptr); },
      [&] { return control_->IsAppRunning(3, nullptr); },
      [&] { return control_->GetAppPath(4, nullptr); },
      [&] { return control_->GetProcessId(5, nullptr); },
  };
  for (const auto &request : requests) EXPECT_EQ(request(), MESSAGE_ERROR_INVALID_ARGUMENT);
  EXPECT_TRUE(Broker().Calls(kestro_test::ScriptedBroker::kDispatch).empty());
}

TEST_F(SendTest, OnlyBrokerUpdateAndMissingBrokerClearTheReadyFlag) {
  // Ready once an endpoint list has come.
  GetEndPointsMessage list;
  Deliver({{GetEndPointsMessage::TYPE, "broker", "1", "", DataOf(list)}});
  ASSERT_TRUE(dispatcher_->IsDispatcherReady());

  // A reply with a status other than 0 fails the send; the flag stays.
  Broker().SetDispatchReply(StatusReply(IQKNumber::Int(3)));
  EXPECT_EQ(dispatcher_->Send(*ForeignSuiteMessage()), MESSAGE_ERROR_FAILED);
  EXPECT_TRUE(dispatcher_->IsDispatcherReady());

  // An update without a broker process: 4, nothing sent, the flag cleared.
  const std::size_t sent = Broker().Calls(kestro_test::ScriptedBroker::kDispatch).size();
  ASSERT_TRUE(semaphore_.Create(0));
  EXPECT_EQ(dispatcher_->Send(*ForeignSuiteMessage()), MESSAGE_ERROR_BROKER_UPDATING);
  EXPECT_FALSE(dispatcher_->IsDispatcherReady());
  semaphore_.Remove();

  // Ready again, then the broker's executable goes: 6, the flag cleared.
  Deliver({{GetEndPointsMessage::TYPE, "broker", "1", "", DataOf(list)}});
  ASSERT_TRUE(dispatcher_->IsDispatcherReady());
  ASSERT_EQ(::unlink(SharedSupportBroker().c_str()), 0);
  EXPECT_EQ(control_->IsAppRunning(1, "a.b"), MESSAGE_ERROR_BROKER_NOT_FOUND);
  EXPECT_FALSE(dispatcher_->IsDispatcherReady());
  EXPECT_EQ(Broker().Calls(kestro_test::ScriptedBroker::kDispatch).size(), sent);
}

TEST_F(SendTest, RefreshSendsOnceUntilItsAnswerComes) {
  EXPECT_FALSE(dispatcher_->IsRefreshPending());
  dispatcher_->RefreshEndPoints();
  EXPECT_TRUE(dispatcher_->IsRefreshPending());
  dispatcher_->RefreshEndPoints();
  EXPECT_EQ(Broker().Calls(kestro_test::ScriptedBroker::kDispatch).size(), 1u);

  // A list that answers no refresh leaves the wait as it was.
  GetEndPointsMessage list;
  Deliver({{GetEndPointsMessage::TYPE, "broker", "1", "", DataOf(list)}});
  EXPECT_TRUE(dispatcher_->IsRefreshPending());
  // The answer ends it, and the next refresh is sent.
  list.SetRefreshEndPoints();
  Deliver({{GetEndPointsMessage::TYPE, "broker", "1", "", DataOf(list)}});
  EXPECT_FALSE(dispatcher_->IsRefreshPending());
  dispatcher_->RefreshEndPoints();
  EXPECT_EQ(Broker().Calls(kestro_test::ScriptedBroker::kDispatch).size(), 2u);
}

// A refresh the broker took, and then the poll's connection is lost before
// the answer: the loop starts over on a new connection, which cannot answer
// it, so the refresh is no longer pending and the next one is sent.
struct LostAnswerCase {
  const char *name;
  bool newBroker;  // the broker gone and another in its place
};

class RefreshAnswerLostTest : public DispatcherTest,
                              public ::testing::WithParamInterface<LostAnswerCase> {};

TEST_P(RefreshAnswerLostTest, NextPassEndsTheWaitAndTheNextRefreshIsSent) {
  ASSERT_TRUE(Broker().WaitForHeldPolls(1));
  dispatcher_->RefreshEndPoints();
  ASSERT_EQ(Broker().Calls(kestro_test::ScriptedBroker::kDispatch).size(), 1u);
  ASSERT_TRUE(dispatcher_->IsRefreshPending());
  if (GetParam().newBroker) {
    Broker().Stop();
  } else {
    Broker().QueuePollClose();
  }
  ASSERT_TRUE(timing_.WaitForBackOffs(1));
  // Still waiting during the back-off: the loop has not started over yet.
  EXPECT_TRUE(dispatcher_->IsRefreshPending());
  if (GetParam().newBroker) StartBroker();
  const std::size_t polls = GetParam().newBroker ? 0 : 1;
  timing_.EndBackOff();
  ASSERT_TRUE(Broker().WaitForPolls(polls + 1));
  ASSERT_TRUE(Broker().WaitForHeldPolls(1));
  EXPECT_FALSE(dispatcher_->IsRefreshPending());
  const std::size_t sent = Broker().Calls(kestro_test::ScriptedBroker::kDispatch).size();
  dispatcher_->RefreshEndPoints();
  EXPECT_TRUE(dispatcher_->IsRefreshPending());
  ASSERT_EQ(Broker().Calls(kestro_test::ScriptedBroker::kDispatch).size(), sent + 1);
  EXPECT_EQ(EntriesOf(DispatchedEvents().back())["type"], GetEndPointsMessage::TYPE);
}

INSTANTIATE_TEST_SUITE_P(Losses, RefreshAnswerLostTest,
                         ::testing::Values(LostAnswerCase{"PollConnectionClosed", false},
                                           LostAnswerCase{"BrokerReplaced", true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(SendTest, RefreshThatCannotBeSentWaitsForNothing) {
  ASSERT_TRUE(semaphore_.Create(0));
  dispatcher_->RefreshEndPoints();
  EXPECT_FALSE(dispatcher_->IsRefreshPending());
  EXPECT_FALSE(dispatcher_->IsDispatcherReady());
  semaphore_.Remove();
  // A refused reply fails the send the same way.
  Broker().SetDispatchReply(StatusReply(IQKNumber::Int(1)));
  dispatcher_->RefreshEndPoints();
  EXPECT_FALSE(dispatcher_->IsRefreshPending());
  EXPECT_EQ(Broker().Calls(kestro_test::ScriptedBroker::kDispatch).size(), 1u);
}

TEST_F(SendTest, SequenceIdsCountOnAcrossDispatchersAndSkipZero) {
  const uint64_t first = control_->GenerateSequenceId();
  EXPECT_NE(first, 0u);
  EXPECT_EQ(control_->GenerateSequenceId(), first + 1);
  // A new dispatcher goes on counting.
  ReleaseAll();
  Obtain();
  EXPECT_EQ(control_->GenerateSequenceId(), first + 2);
  // After the largest id comes 1.
  DispatcherStatics::Get().sequenceId = std::numeric_limits<uint64_t>::max() - 1;
  EXPECT_EQ(control_->GenerateSequenceId(), std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(control_->GenerateSequenceId(), 1u);
}

TEST_F(SendTest, ADispatcherWithoutABrokerConnectionFailsToSend) {
  KestroMessageDispatcher unconnected;
  EXPECT_EQ(unconnected.Send(*ForeignSuiteMessage()), MESSAGE_ERROR_FAILED);
  EXPECT_EQ(unconnected.GetSpecifiers(1), MESSAGE_ERROR_FAILED);
}

}  // namespace
}  // namespace dispatchertest
