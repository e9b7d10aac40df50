// The dispatcher's life seen from its own receive thread: a listener that
// gives back the last reference, a listener that calls the instance
// functions while another thread tears the dispatcher down, and a host that
// exits without giving its reference back. Needs the process configured
// with the fixture's texts (DispatcherFixture.h).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "CallRecorder.h"
#include "DispatcherFixture.h"
#include "HostProcess.h"
#include "duskwell/BrokerSettings.h"
#include "kestro/SuiteMessage.h"

#ifndef KESTRO_HOLDING_HOST
#error "KESTRO_HOLDING_HOST names the program that exits holding the dispatcher"
#endif

namespace dispatchertest {
namespace {

using ostrel::kestro::api5::KestroMessage;
using ostrel::kestro::api5::SuiteMessage;
using qkfoundation::duskwell::BrokerSettings;
using qkfoundation::testsupport::HostProcess;

using LifecycleTest = DispatcherTest;

// Stands for "not written" in out-parameters.
char g_marker[] = "untouched";

kestro_test::BrokerEvent SuiteEvent(const char *type) {
  return {type, "com.example.Sender", "1", "", DataOf(SuiteMessage(type))};
}

TEST_F(LifecycleTest, LastReleaseFromAListenerFreesTheDispatcherAfterTheEvent) {
  // Both listeners live in the dispatcher's set when the event comes; the
  // first one gives the last reference back.
  LoggingListener listeners[2];
  listeners[0].name = "releases";
  listeners[0].then = [] { IKestroMessageDispatcher::ReleaseInstance(); };
  listeners[1].name = "after";
  IKestroMessageDispatcher *dispatcher = dispatcher_;
  listeners[1].then = [dispatcher] {
    // The dispatcher is still there for the rest of the event, without a
    // broker connection.
    const KestroMessageErrorCode sent =
        dispatcher->Send(SuiteMessage("kestro.SuiteMessage.test.Late"));
    Calls().Add("sent: " + std::to_string(static_cast<int>(sent)));
  };
  for (LoggingListener &listener : listeners) dispatcher_->AddMessageListener(&listener);
  references_ = 0;  // the listener gives it back

  ASSERT_TRUE(Broker().WaitForHeldPolls(1));
  Broker().QueueEvents(0, nullptr, {SuiteEvent("kestro.SuiteMessage.a"), SuiteEvent("kestro.SuiteMessage.b")});
  // The receive loop ends after that event: the second is not delivered.
  ASSERT_TRUE(Eventually([] { return ReceiveThreads() == 0; }));
  const std::string suite = ": kestro.SuiteMessage.a from com.example.Sender 1 suite";
  EXPECT_EQ(Calls().Take(),
            (std::vector<std::string>{"releases" + suite, "after" + suite, "sent: 7"}));
  EXPECT_EQ(DispatcherStatics::Get().dispatcher.load(), nullptr);
  EXPECT_EQ(DispatcherStatics::Get().dispatcherRefCount, 0);
  EXPECT_EQ(Broker().Calls(kestro_test::ScriptedBroker::kPoll).size(), 1u);

  // The next host call makes a new dispatcher.
  Obtain();
  EXPECT_TRUE(Broker().WaitForHeldPolls(1));
}

TEST_F(LifecycleTest, AListenerMayObtainANewDispatcherAfterReleasingTheLast) {
  LoggingListener listener;
  listener.name = "listener";
  // Written on the receive thread.
  std::atomic<IKestroMessageDispatcher *> renewed{nullptr};
  std::atomic<KestroMessageErrorCode> obtained{MESSAGE_ERROR_FAILED};
  listener.then = [&] {
    IKestroMessageDispatcher::ReleaseInstance();
    IKestroMessageDispatcher *made = nullptr;
    obtained = IKestroMessageDispatcher::GetInstance(&made);
    renewed = made;
  };
  dispatcher_->AddMessageListener(&listener);
  Deliver({SuiteEvent("kestro.SuiteMessage.a")});
  ASSERT_EQ(obtained, MESSAGE_ERROR_NONE);
  ASSERT_NE(renewed.load(), nullptr);
  // The test holds the new one now, whose own receive thread polls.
  dispatcher_ = renewed;
  ASSERT_TRUE(Eventually([] { return ReceiveThreads() == 1; }));
  EXPECT_EQ(DispatcherStatics::Get().dispatcher.load(), renewed);
  EXPECT_EQ(DispatcherStatics::Get().dispatcherRefCount, 1);
  Deliver({SuiteEvent("kestro.SuiteMessage.b")});
  EXPECT_EQ(Calls().Take(),
            std::vector<std::string>{"listener: kestro.SuiteMessage.a from com.example.Sender 1 suite"});
}

TEST_F(LifecycleTest, ListenerCallsDuringATearDownGiveUpInsteadOfWaiting) {
  // The listener waits inside its call until another thread holds the
  // configuration lock to release the last reference, which waits for this
  // receive thread to end.
  std::mutex lock;
  std::condition_variable changed;
  bool entered = false;
  bool go = false;
  struct Seen {
    KestroMessageErrorCode getInstance = MESSAGE_ERROR_NONE;
    IKestroMessageDispatcher *dispatcher = nullptr;
    KestroMessageErrorCode setConfig = MESSAGE_ERROR_NONE;
    KestroMessageErrorCode getConfig = MESSAGE_ERROR_NONE;
    char *appId = nullptr;
  } seen;
  LoggingListener listener;
  listener.name = "listener";
  listener.then = [&] {
    {
      std::unique_lock<std::mutex> guard(lock);
      entered = true;
      changed.notify_all();
      changed.wait_for(guard, std::chrono::duration<double>(kBound), [&] { return go; });
    }
    seen.dispatcher = dispatcher_;
    seen.getInstance = IKestroMessageDispatcher::GetInstance(&seen.dispatcher);
    IKestroMessageDispatcher::ReleaseInstance();
    seen.setConfig = IKestroMessageDispatcher::SetConfig("com.example.Other", "1");
    seen.appId = g_marker;
    seen.getConfig = IKestroMessageDispatcher::GetConfig(&seen.appId, nullptr);
  };
  dispatcher_->AddMessageListener(&listener);
  ASSERT_TRUE(Broker().WaitForHeldPolls(1));
  Broker().QueueEvents(0, nullptr, {SuiteEvent("kestro.SuiteMessage.a")});
  {
    std::unique_lock<std::mutex> guard(lock);
    ASSERT_TRUE(changed.wait_for(guard, std::chrono::duration<double>(kBound), [&] { return entered; }));
  }
  references_ = 0;
  std::future<void> release = std::async(std::launch::async, [] { IKestroMessageDispatcher::ReleaseInstance(); });
  // Held by the releasing thread from now until the receive thread ended.
  ASSERT_TRUE(Eventually([] {
    qkfoundation::thread::QKMutex &initMutex = DispatcherStatics::Get().initMutex;
    if (!initMutex.TryLock()) return true;
    initMutex.Unlock();
    return false;
  }));
  {
    std::lock_guard<std::mutex> guard(lock);
    go = true;
    changed.notify_all();
  }
  ASSERT_EQ(release.wait_for(std::chrono::duration<double>(kBound)), std::future_status::ready);
  EXPECT_EQ(seen.getInstance, MESSAGE_ERROR_FAILED);
  EXPECT_EQ(seen.dispatcher, nullptr);
  EXPECT_EQ(seen.setConfig, MESSAGE_ERROR_FAILED);
  EXPECT_EQ(seen.getConfig, MESSAGE_ERROR_FAILED);
  EXPECT_EQ(seen.appId, g_marker);
  EXPECT_EQ(DispatcherStatics::Get().dispatcher.load(), nullptr);
  EXPECT_EQ(DispatcherStatics::Get().dispatcherRefCount, 0);
  EXPECT_EQ(ReceiveThreads(), 0);
  Calls().Take();
}

TEST_F(LifecycleTest, AHostThatExitsHoldingTheDispatcherEndsCleanly) {
  ReleaseAll();
  // Enough events that the holder's receive thread is still routing them
  // when its main function returns.
  for (int i = 0; i < 500; ++i) Broker().QueueEvents(0, nullptr, {SuiteEvent("kestro.SuiteMessage.x")});
  // The test's environment (the configuration folder included), without a
  // leak check: the held dispatcher is never freed, by design.
  const char *asan = std::getenv("ASAN_OPTIONS");
  const std::string noLeakCheck =
      asan ? std::string("ASAN_OPTIONS=") + asan + ":detect_leaks=0" : "ASAN_OPTIONS=detect_leaks=0";
  const std::string project = std::to_string(BrokerSettings::UpdateKeyProject());
  HostProcess holder(KESTRO_HOLDING_HOST,
                     {Root(), BrokerId(), BrokerSettings::UpdateKeyPath(), project, "20"},
                     {noLeakCheck});
  ASSERT_TRUE(holder.Started());
  ASSERT_TRUE(holder.WaitForExit(std::chrono::seconds(static_cast<int>(kBound))));
  EXPECT_EQ(holder.ExitStatus(), 0) << "(128 + N: ended by signal N)";
}

}  // namespace
}  // namespace dispatchertest
