// Listeners and callbacks: the sets and the order they are called in,
// registration twice, null listeners and functions, removal, and the sets
// changing during their own pass; the endpoint cache and the host's own
// endpoint. Needs the process configured with the fixture's texts
// (DispatcherFixture.h).
#include <string>
#include <utility>
#include <vector>

#include "CallRecorder.h"
#include "DispatcherFixture.h"
#include "EndPointLists.h"
#include "Messages/ControlResponseMessage.h"
#include "Messages/ControlResponseTypes.h"
#include "kestro/EndPoint.h"
#include "kestro/ErrorMessage.h"
#include "kestro/GetEndPointsMessage.h"
#include "kestro/SuiteMessage.h"

namespace dispatchertest {
namespace {

using ostrel::kestro::api5::EndPoint;
using ostrel::kestro::api5::ErrorMessage;
using ostrel::kestro::api5::INVALID_ENDPOINT;
using ostrel::kestro::api5::LaunchAppCallback;
using ostrel::kestro::api5::RefreshEndPointsCallback;
using ostrel::kestro::api5::SuiteMessage;
using ostrel::kestro::impl::ControlResponseMessage;
using ostrel::kestro::impl::GetEndPointsMessage;
using ostrel::kestro::impl::kLaunchAppResponseType;

using ListenerTest = DispatcherTest;

const char kSuiteType[] = "kestro.SuiteMessage.test.Note";

kestro_test::BrokerEvent SuiteEvent() {
  SuiteMessage message(kSuiteType);
  return {kSuiteType, "com.example.Sender", "3.1", "", DataOf(message)};
}

kestro_test::BrokerEvent ErrorEvent() {
  ErrorMessage message;
  return {ErrorMessage::TYPE, "broker", "1", "", DataOf(message)};
}

kestro_test::BrokerEvent LaunchResponse(unsigned long sequenceId) {
  ControlResponseMessage response(kLaunchAppResponseType);
  response.SetSequenceId(sequenceId);
  return {kLaunchAppResponseType, "broker", "1", "", DataOf(response)};
}

TEST_F(ListenerTest, ListenersAreCalledOnceInAddressOrderPerSet) {
  LoggingListener listeners[3];
  listeners[0].name = "low";
  listeners[1].name = "middle";
  listeners[2].name = "high";
  LoggingListener unregistered;
  dispatcher_->AddMessageListener(&listeners[2]);
  dispatcher_->AddMessageListener(&listeners[0]);
  dispatcher_->AddMessageListener(&listeners[1]);
  dispatcher_->AddMessageListener(&listeners[0]);
  dispatcher_->AddMessageListener(nullptr);
  dispatcher_->AddErrorListener(&listeners[1]);
  dispatcher_->AddErrorListener(nullptr);
  const std::string suite = std::string(kSuiteType) + " from com.example.Sender 3.1 suite";
  const std::string error = "kestro.ErrorMessage from broker 1 suite";

  Deliver({SuiteEvent(), ErrorEvent()});
  EXPECT_EQ(Calls().Take(), (std::vector<std::string>{"low: " + suite, "middle: " + suite,
                                                      "high: " + suite, "middle: " + error}));

  // Added twice, removed once: gone. Removed from one set: still in the
  // other. Removing what is not there, or null, changes nothing.
  dispatcher_->RemoveMessageListener(&listeners[0]);
  dispatcher_->RemoveMessageListener(&listeners[1]);
  dispatcher_->RemoveMessageListener(&unregistered);
  dispatcher_->RemoveMessageListener(nullptr);
  dispatcher_->RemoveErrorListener(nullptr);
  Deliver({SuiteEvent(), ErrorEvent()});
  EXPECT_EQ(Calls().Take(), (std::vector<std::string>{"high: " + suite, "middle: " + error}));
  ReleaseAll();
}

TEST_F(ListenerTest, CallbacksAreCalledByFunctionThenContextOnce) {
  Context contexts[3] = {{"c0", nullptr}, {"c1", nullptr}, {"c2", nullptr}};
  using Pair = std::pair<LaunchAppCallback, void *>;
  const std::vector<Pair> registered = {
      {OnLaunch<1>, &contexts[1]}, {OnLaunch<2>, &contexts[0]}, {OnLaunch<1>, &contexts[0]},
      {OnLaunch<1>, &contexts[1]},  // again: no second entry
      {OnLaunch<2>, nullptr},       // a null context is an entry of its own
  };
  for (const Pair &pair : registered) control_->AddLaunchAppCallback(pair.first, pair.second);
  control_->AddLaunchAppCallback(nullptr, &contexts[2]);
  // Never registered with that context: nothing goes.
  control_->RemoveLaunchAppCallback(OnLaunch<1>, &contexts[2]);
  control_->RemoveLaunchAppCallback(nullptr, &contexts[1]);

  const auto expected = [](const std::vector<Pair> &pairs) {
    std::vector<std::string> lines;
    for (const Pair &pair : InCallOrder(pairs)) {
      const auto *context = static_cast<Context *>(pair.second);
      lines.push_back((context ? context->name : "(null)") + ": launch 5 0 " +
                      (pair.first == &OnLaunch<1> ? "1" : "2"));
    }
    return lines;
  };
  Deliver({LaunchResponse(5)});
  EXPECT_EQ(Calls().Take(), expected({registered[0], registered[1], registered[2], registered[4]}));

  control_->RemoveLaunchAppCallback(OnLaunch<2>, &contexts[0]);
  Deliver({LaunchResponse(5)});
  EXPECT_EQ(Calls().Take(), expected({registered[0], registered[2], registered[4]}));

  // The refresh callbacks follow the same order.
  using RefreshPair = std::pair<RefreshEndPointsCallback, void *>;
  const std::vector<RefreshPair> refreshes = {
      {OnRefresh<2>, &contexts[2]}, {OnRefresh<1>, &contexts[2]}, {OnRefresh<1>, &contexts[0]}};
  for (const RefreshPair &pair : refreshes) {
    dispatcher_->AddRefreshEndPointsCallback(pair.first, pair.second);
  }
  dispatcher_->AddRefreshEndPointsCallback(OnRefresh<1>, &contexts[0]);
  dispatcher_->AddRefreshEndPointsCallback(nullptr, &contexts[1]);
  dispatcher_->RemoveRefreshEndPointsCallback(OnRefresh<2>, &contexts[0]);
  std::vector<std::string> refreshLines;
  for (const RefreshPair &pair : InCallOrder(refreshes)) {
    refreshLines.push_back(static_cast<Context *>(pair.second)->name + ": refresh " +
                           (pair.first == &OnRefresh<1> ? "1" : "2"));
  }
  Deliver({EndPointList(true, MakeEndPoint("7", kAppId), {})});
  EXPECT_EQ(Calls().Take(), refreshLines);
  ReleaseAll();
}

TEST_F(ListenerTest, ASetMayChangeDuringItsOwnPass) {
  // Four listeners in address order; the first one changes the set during
  // its call, and the pass goes on after it.
  struct Case {
    const char *name;
    std::function<void(LoggingListener *)> change;
    std::vector<std::string> firstPass;
    std::vector<std::string> secondPass;
  };
  const Case cases[] = {
      {"removes itself",
       [this](LoggingListener *l) { dispatcher_->RemoveMessageListener(&l[0]); },
       {"l0", "l1", "l2"},
       {"l1", "l2"}},
      {"removes the next one",
       [this](LoggingListener *l) { dispatcher_->RemoveMessageListener(&l[1]); },
       {"l0", "l2"},
       {"l0", "l2"}},
      {"removes itself and the next one",
       [this](LoggingListener *l) {
         dispatcher_->RemoveMessageListener(&l[0]);
         dispatcher_->RemoveMessageListener(&l[1]);
       },
       {"l0", "l2"},
       {"l2"}},
      {"adds one after itself",
       [this](LoggingListener *l) { dispatcher_->AddMessageListener(&l[3]); },
       {"l0", "l1", "l2", "l3"},
       {"l0", "l1", "l2", "l3"}},
  };
  for (const Case &c : cases) {
    LoggingListener listeners[4];
    for (int i = 0; i < 4; ++i) listeners[i].name = "l" + std::to_string(i);
    bool changed = false;
    listeners[0].then = [&] {
      if (changed) return;
      changed = true;
      c.change(listeners);
    };
    for (int i = 0; i < 3; ++i) dispatcher_->AddMessageListener(&listeners[i]);
    for (const auto &pass : {c.firstPass, c.secondPass}) {
      Deliver({SuiteEvent()});
      std::vector<std::string> names;
      for (const std::string &line : Calls().Take()) names.push_back(line.substr(0, 2));
      EXPECT_EQ(names, pass) << c.name;
    }
    for (LoggingListener &listener : listeners) dispatcher_->RemoveMessageListener(&listener);
  }
}

TEST_F(ListenerTest, ACallbackMayRemoveItselfOrTheNextDuringItsPass) {
  // The contexts' addresses order the entries of one function.
  Context contexts[3] = {{"c0", nullptr}, {"c1", nullptr}, {"c2", nullptr}};
  for (Context &context : contexts) control_->AddLaunchAppCallback(OnLaunch<1>, &context);
  contexts[0].then = [&] {
    control_->RemoveLaunchAppCallback(OnLaunch<1>, &contexts[0]);
    control_->RemoveLaunchAppCallback(OnLaunch<1>, &contexts[1]);
  };
  Deliver({LaunchResponse(1)});
  EXPECT_EQ(Calls().Take(), (std::vector<std::string>{"c0: launch 1 0 1", "c2: launch 1 0 1"}));
  for (Context &context : contexts) dispatcher_->AddRefreshEndPointsCallback(OnRefresh<1>, &context);
  contexts[1].then = [&] { dispatcher_->RemoveRefreshEndPointsCallback(OnRefresh<1>, &contexts[1]); };
  Deliver({EndPointList(true, MakeEndPoint("7", kAppId), {})});
  Deliver({EndPointList(true, MakeEndPoint("7", kAppId), {})});
  EXPECT_EQ(Calls().Take(), (std::vector<std::string>{"c0: refresh 1", "c1: refresh 1",
                                                      "c2: refresh 1", "c0: refresh 1",
                                                      "c2: refresh 1"}));
  ReleaseAll();
}

TEST_F(ListenerTest, EndPointCacheFollowsTheLastList) {
  const EndPoint self = MakeEndPoint("7", kAppId);
  const std::vector<EndPoint> two = {MakeEndPoint("8", "com.example.A"),
                                     MakeEndPoint("9", "com.example.B")};
  Context refreshed{"refreshed", nullptr};
  dispatcher_->AddRefreshEndPointsCallback(OnRefresh<1>, &refreshed);
  // What a refresh callback finds in the cache when it runs.
  std::vector<EndPoint> seenByCallback;
  refreshed.then = [&] {
    KestroMessageErrorCode result;
    seenByCallback = Cached(&result, *dispatcher_);
  };
  EndPoint *held = nullptr;
  uint64_t heldCount = 0;

  struct Case {
    const char *name;
    std::function<void()> before;
    std::vector<EndPoint> cache;
    EndPoint self;
    bool ready;
    bool pending;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"no list yet", [] {}, {}, INVALID_ENDPOINT, false, false, {}},
      {"a list that answers no refresh",
       [&] {
         dispatcher_->RefreshEndPoints();
         Deliver({EndPointList(false, self, two)});
       },
       two, self, true, true, {}},
      {"the answer to the refresh",
       [&] {
         ASSERT_EQ(dispatcher_->GetEndPoints(&held, &heldCount), MESSAGE_ERROR_NONE);
         Deliver({EndPointList(true, MakeEndPoint("10", kAppId), {two[1]})});
       },
       {two[1]}, MakeEndPoint("10", kAppId), true, false, {"refreshed: refresh 1"}},
      {"an empty list", [&] { Deliver({EndPointList(false, MakeEndPoint("11", kAppId), {})}); },
       {}, MakeEndPoint("11", kAppId), true, false, {}},
  };
  for (const Case &c : cases) {
    c.before();
    KestroMessageErrorCode result = MESSAGE_ERROR_FAILED;
    const std::vector<EndPoint> cache = Cached(&result, *dispatcher_);
    EXPECT_EQ(result, MESSAGE_ERROR_NONE) << c.name;
    EXPECT_EQ(cache, c.cache) << c.name;
    EXPECT_EQ(dispatcher_->GetSelfEndPoint(), c.self) << c.name;
    EXPECT_EQ(dispatcher_->IsDispatcherReady(), c.ready) << c.name;
    EXPECT_EQ(dispatcher_->IsRefreshPending(), c.pending) << c.name;
    EXPECT_EQ(Calls().Take(), c.calls) << c.name;
  }
  // The callback ran after the cache was replaced.
  EXPECT_EQ(seenByCallback, (std::vector<EndPoint>{two[1]}));
  // A copy handed out earlier is a snapshot.
  ASSERT_EQ(heldCount, 2u);
  EXPECT_EQ(held[0], two[0]);
  EXPECT_EQ(held[1], two[1]);
  dispatcher_->FreeEndPoints(held);
  dispatcher_->FreeEndPoints(nullptr);

  EndPoint *endPoints = nullptr;
  uint64_t count = 0;
  EXPECT_EQ(dispatcher_->GetEndPoints(nullptr, &count), MESSAGE_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(dispatcher_->GetEndPoints(&endPoints, nullptr), MESSAGE_ERROR_INVALID_ARGUMENT);
  ReleaseAll();
}

TEST_F(ListenerTest, ANewDispatcherStartsEmpty) {
  LoggingListener listener;
  listener.name = "old";
  Context context{"old", nullptr};
  dispatcher_->AddMessageListener(&listener);
  control_->AddLaunchAppCallback(OnLaunch<1>, &context);
  Deliver({EndPointList(false, MakeEndPoint("7", kAppId), {MakeEndPoint("8", "com.example.A")})});
  ASSERT_TRUE(dispatcher_->IsDispatcherReady());
  ReleaseAll();
  Obtain();
  Deliver({SuiteEvent(), LaunchResponse(1)});
  EXPECT_TRUE(Calls().Take().empty());
  KestroMessageErrorCode result;
  EXPECT_TRUE(Cached(&result, *dispatcher_).empty());
  EXPECT_EQ(dispatcher_->GetSelfEndPoint(), INVALID_ENDPOINT);
  EXPECT_FALSE(dispatcher_->IsDispatcherReady());
  EXPECT_FALSE(dispatcher_->IsRefreshPending());
}

}  // namespace
}  // namespace dispatchertest
