// A listener that gave back the last reference and obtained a new dispatcher
// (the successor) on the old one's receive thread: the two receive threads
// then run side by side, and the successor may be torn down, by that
// listener or by a host thread, while its own receive thread routes an
// event. Needs the process configured with the fixture's texts
// (DispatcherFixture.h).
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "CallRecorder.h"
#include "DispatcherFixture.h"
#include "ThreadTestSupport.h"
#include "kestro/SuiteMessage.h"

namespace dispatchertest {
namespace {

using ostrel::kestro::api5::SuiteMessage;

using qkfoundation::threadtest::Event;
using SuccessorTest = DispatcherTest;

kestro_test::BrokerEvent SuiteEvent(const char *type) {
  return {type, "com.example.Sender", "1", "", DataOf(SuiteMessage(type))};
}

// Another thread holds the configuration lock (a tear-down that waits for
// the calling receive thread holds it until that thread ends).
bool ConfigurationLockedElsewhere() {
  qkfoundation::thread::QKMutex &initMutex = DispatcherStatics::Get().initMutex;
  if (!initMutex.TryLock()) return true;
  initMutex.Unlock();
  return false;
}

const std::string kFrom = " from com.example.Sender 1 suite";

TEST_F(SuccessorTest, AListenerOfTheRetiredDispatcherTearsTheSuccessorDownWhileItRoutes) {
  Event successorRoutes;
  LoggingListener successorListener;
  successorListener.name = "successor";
  // Still routing when the tear-down begins, which then waits for it.
  successorListener.then = [&] {
    successorRoutes.Set();
    Eventually(ConfigurationLockedElsewhere);
  };
  std::atomic<IKestroMessageDispatcher *> successor{nullptr};
  std::atomic<bool> routedSideBySide{false};
  std::atomic<bool> tornDown{false};
  std::atomic<bool> passDone{false};
  const auto pass = [&] {
    IKestroMessageDispatcher::ReleaseInstance();
    IKestroMessageDispatcher *made = nullptr;
    if (IKestroMessageDispatcher::GetInstance(&made) != MESSAGE_ERROR_NONE) return;
    made->AddMessageListener(&successorListener);
    successor = made;
    if (!Broker().WaitForHeldPolls(1, kBound)) return;
    Broker().QueueEvents(0, nullptr, {SuiteEvent("kestro.SuiteMessage.b")});
    // This pass still runs: the successor routes on its own.
    routedSideBySide = successorRoutes.Wait(std::chrono::seconds(static_cast<int>(kBound)));
    if (!routedSideBySide) return;
    IKestroMessageDispatcher::ReleaseInstance();
    tornDown = true;
  };
  LoggingListener listener;
  listener.name = "retired";
  listener.then = [&] {
    pass();
    passDone = true;
  };
  dispatcher_->AddMessageListener(&listener);
  references_ = 0;  // the listener gives it back
  ASSERT_TRUE(Broker().WaitForHeldPolls(1));
  Broker().QueueEvents(0, nullptr, {SuiteEvent("kestro.SuiteMessage.a")});

  // Bounded well above the pass's own waits.
  ASSERT_TRUE(
      Eventually([&] { return passDone.load(); }, std::chrono::duration<double>(3 * kBound)));
  ASSERT_NE(successor.load(), nullptr);
  if (!tornDown) {
    // The successor waited for the retired dispatcher's pass; it is the
    // test's to give back, without this test's listener.
    dispatcher_ = successor;
    references_ = 1;
    dispatcher_->RemoveMessageListener(&successorListener);
  }
  ASSERT_TRUE(routedSideBySide) << "the successor's routing waited for the retired one's pass";
  ASSERT_TRUE(Eventually([] { return ReceiveThreads() == 0; }));
  EXPECT_EQ(Calls().Take(), (std::vector<std::string>{"retired: kestro.SuiteMessage.a" + kFrom,
                                                      "successor: kestro.SuiteMessage.b" + kFrom}));
  EXPECT_EQ(DispatcherStatics::Get().dispatcher.load(), nullptr);
  EXPECT_EQ(DispatcherStatics::Get().dispatcherRefCount, 0);
}

// A host thread gives the successor's last reference back while the
// successor routes an event, and a listener of the retired dispatcher, still
// in its pass, calls `call`, which waits for the configuration lock that the
// tear-down holds.
class SuccessorTornDownByTheHost : public SuccessorTest {
 protected:
  void Run(const std::function<KestroMessageErrorCode()> &call) {
    Event obtained;
    Event go;
    Event calling;
    Event successorRoutes;
    LoggingListener successorListener;
    successorListener.name = "successor";
    successorListener.then = [&] {
      successorRoutes.Set();
      // The tear-down has begun and the retired one's listener is about to
      // wait for it.
      Eventually(ConfigurationLockedElsewhere);
      calling.Wait();
    };
    IKestroMessageDispatcher *successor = nullptr;
    std::atomic<KestroMessageErrorCode> result{MESSAGE_ERROR_ALREADY_CONFIGURED};
    std::atomic<bool> passDone{false};
    LoggingListener listener;
    listener.name = "retired";
    listener.then = [&] {
      IKestroMessageDispatcher::ReleaseInstance();
      IKestroMessageDispatcher::GetInstance(&successor);
      if (successor) successor->AddMessageListener(&successorListener);
      obtained.Set();
      go.Wait();
      calling.Set();
      result = call();
      passDone = true;
    };
    dispatcher_->AddMessageListener(&listener);
    references_ = 0;
    ASSERT_TRUE(Broker().WaitForHeldPolls(1));
    Broker().QueueEvents(0, nullptr, {SuiteEvent("kestro.SuiteMessage.a")});
    ASSERT_TRUE(obtained.Wait());
    ASSERT_NE(successor, nullptr);
    // The test holds the successor now.
    dispatcher_ = successor;
    references_ = 1;
    ASSERT_TRUE(Broker().WaitForHeldPolls(1, kBound));
    Broker().QueueEvents(0, nullptr, {SuiteEvent("kestro.SuiteMessage.b")});
    const bool routedSideBySide = successorRoutes.Wait();
    if (!routedSideBySide) {
      // The successor waits for the retired one's pass: let it end first.
      go.Set();
      calling.Set();
      successor->RemoveMessageListener(&successorListener);
      Eventually([&] { return passDone.load(); });
      FAIL() << "the successor's routing waited for the retired one's pass";
    }

    references_ = 0;
    std::future<void> release =
        std::async(std::launch::async, [] { IKestroMessageDispatcher::ReleaseInstance(); });
    ASSERT_TRUE(Eventually(ConfigurationLockedElsewhere));
    go.Set();
    ASSERT_EQ(release.wait_for(std::chrono::duration<double>(kBound)), std::future_status::ready);
    ASSERT_TRUE(Eventually([&] { return passDone.load(); }));
    EXPECT_EQ(Calls().Take(),
              (std::vector<std::string>{"retired: kestro.SuiteMessage.a" + kFrom,
                                        "successor: kestro.SuiteMessage.b" + kFrom}));
    EXPECT_EQ(result.load(), MESSAGE_ERROR_NONE);
  }
};

TEST_F(SuccessorTornDownByTheHost, WhileAListenerOfTheRetiredOneReadsTheConfiguration) {
  char *appId = nullptr;
  Run([&] { return IKestroMessageDispatcher::GetConfig(&appId, nullptr); });
  EXPECT_EQ(std::string(appId ? appId : "(null)"), kAppId);
  ASSERT_TRUE(Eventually([] { return ReceiveThreads() == 0; }));
  EXPECT_EQ(DispatcherStatics::Get().dispatcher.load(), nullptr);
  EXPECT_EQ(DispatcherStatics::Get().dispatcherRefCount, 0);
}

TEST_F(SuccessorTornDownByTheHost, WhileAListenerOfTheRetiredOneObtainsADispatcher) {
  // Obtained once the tear-down is over: a third dispatcher, the test's.
  std::atomic<IKestroMessageDispatcher *> third{nullptr};
  Run([&] {
    IKestroMessageDispatcher *made = nullptr;
    const KestroMessageErrorCode result = IKestroMessageDispatcher::GetInstance(&made);
    third = made;
    return result;
  });
  ASSERT_NE(third.load(), nullptr);
  dispatcher_ = third;
  references_ = 1;
  EXPECT_EQ(DispatcherStatics::Get().dispatcher.load(), third.load());
  EXPECT_EQ(DispatcherStatics::Get().dispatcherRefCount, 1);
  // Only the third one's receive thread is left, and it polls.
  ASSERT_TRUE(Eventually([] { return ReceiveThreads() == 1; }));
  EXPECT_TRUE(Broker().WaitForHeldPolls(1));
}

}  // namespace
}  // namespace dispatchertest
