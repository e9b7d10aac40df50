// Threads that end inside the dispatcher: a listener or callback that ends
// the receive thread, a receive thread cancelled while a listener sends, and
// a host thread cancelled while its last release waits for the receive
// thread. The thread's exit unwinds through the dispatcher and ends the
// thread alone; the last release still tears everything down. Needs the
// process configured with the fixture's texts (DispatcherFixture.h).
#include <pthread.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "CallRecorder.h"
#include "DispatcherFixture.h"
#include "Messages/ControlResponseMessage.h"
#include "Messages/ControlResponseTypes.h"
#include "NetTestSupport.h"
#include "ThreadTestSupport.h"
#include "kestro/ErrorMessage.h"
#include "kestro/GetEndPointsMessage.h"
#include "kestro/SuiteMessage.h"

namespace dispatchertest {
namespace {

using ostrel::kestro::api5::ErrorMessage;
using ostrel::kestro::api5::SuiteMessage;
using ostrel::kestro::impl::ControlResponseMessage;
using ostrel::kestro::impl::GetEndPointsMessage;
using ostrel::kestro::impl::kLaunchAppResponseType;

using qkfoundation::threadtest::Event;
using ThreadExitTest = DispatcherTest;

kestro_test::BrokerEvent SuiteEvent() {
  return {"kestro.SuiteMessage.a", "com.example.Sender", "1", "",
          DataOf(SuiteMessage("kestro.SuiteMessage.a"))};
}

// A thread of the system's own, so that the test may cancel it; `Ended`
// tells once its function returned or its exit unwound out of it.
class CancellableThread {
 public:
  explicit CancellableThread(std::function<void()> body) : body_(std::move(body)) {
    started_ = ::pthread_create(&handle_, nullptr, &CancellableThread::Main, this) == 0;
  }
  ~CancellableThread() {
    if (started_) ::pthread_join(handle_, nullptr);
  }
  CancellableThread(const CancellableThread &) = delete;
  CancellableThread &operator=(const CancellableThread &) = delete;

  bool Started() const { return started_; }
  void Cancel() { ::pthread_cancel(handle_); }
  bool Ended() const { return ended_.load(); }

 private:
  static void *Main(void *self) {
    auto *thread = static_cast<CancellableThread *>(self);
    struct Mark {
      std::atomic<bool> &ended;
      ~Mark() { ended = true; }
    } mark{thread->ended_};
    thread->body_();
    return nullptr;
  }

  std::function<void()> body_;
  pthread_t handle_{};
  bool started_ = false;
  std::atomic<bool> ended_{false};
};

void EndThisThread() {
  ::pthread_exit(nullptr);
}

void ExitingRefresh(void *) {
  EndThisThread();
}

void ExitingLaunch(void *, uint64_t, KestroMessageErrorCode) {
  EndThisThread();
}

TEST_F(ThreadExitTest, ACallbackThatEndsTheReceiveThreadLeavesADispatcherTheLastReleaseTearsDown) {
  LoggingListener exiting;
  exiting.name = "exits";
  exiting.then = EndThisThread;
  GetEndPointsMessage answer;
  answer.SetRefreshEndPoints();
  ControlResponseMessage launched(kLaunchAppResponseType);
  launched.SetSequenceId(1);
  struct Case {
    const char *name;
    std::function<void()> add;
    kestro_test::BrokerEvent event;
  };
  const Case cases[] = {
      {"a message listener", [&] { dispatcher_->AddMessageListener(&exiting); }, SuiteEvent()},
      {"an error listener",
       [&] { dispatcher_->AddErrorListener(&exiting); },
       {ErrorMessage::TYPE, "broker", "1", "", DataOf(ErrorMessage())}},
      {"a refresh callback",
       [&] { dispatcher_->AddRefreshEndPointsCallback(ExitingRefresh, nullptr); },
       {GetEndPointsMessage::TYPE, "broker", "1", "", DataOf(answer)}},
      {"a control-response callback",
       [&] { control_->AddLaunchAppCallback(ExitingLaunch, nullptr); },
       {kLaunchAppResponseType, "broker", "1", "", DataOf(launched)}},
  };
  for (const Case &c : cases) {
    if (!dispatcher_) Obtain();
    c.add();
    ASSERT_TRUE(Broker().WaitForHeldPolls(1)) << c.name;
    Broker().QueueEvents(0, nullptr, {c.event});
    ASSERT_TRUE(Eventually([] { return ReceiveThreads() == 0; })) << c.name;
    // The thread ended alone; the dispatcher is still the host's.
    EXPECT_EQ(DispatcherStatics::Get().dispatcher.load(), dispatcher_) << c.name;
    EXPECT_EQ(dispatcher_->Send(SuiteMessage("kestro.SuiteMessage.b")), MESSAGE_ERROR_NONE)
        << c.name;
    ASSERT_TRUE(EndsWithin([&] { ReleaseAll(); })) << c.name;
    EXPECT_EQ(DispatcherStatics::Get().dispatcher.load(), nullptr) << c.name;
    EXPECT_EQ(DispatcherStatics::Get().dispatcherRefCount, 0) << c.name;
  }
  Calls().Take();
}

TEST_F(ThreadExitTest, AListenerThatGivesTheLastReferenceBackAndEndsTheThreadFreesTheDispatcher) {
  LoggingListener listener;
  listener.name = "releases and exits";
  listener.then = [] {
    IKestroMessageDispatcher::ReleaseInstance();
    EndThisThread();
  };
  dispatcher_->AddMessageListener(&listener);
  references_ = 0;
  ASSERT_TRUE(Broker().WaitForHeldPolls(1));
  Broker().QueueEvents(0, nullptr, {SuiteEvent()});
  ASSERT_TRUE(Eventually([] { return ReceiveThreads() == 0; }));
  // (The leak check of the sanitizer build sees the dispatcher freed.)
  EXPECT_EQ(DispatcherStatics::Get().dispatcher.load(), nullptr);
  EXPECT_EQ(DispatcherStatics::Get().dispatcherRefCount, 0);
  Calls().Take();
  Obtain();
  EXPECT_TRUE(Broker().WaitForHeldPolls(1));
}

// ThreadSanitizer cannot follow a thread cancelled inside a wait that it
// intercepts: inside a wait on a condition the process ends, inside poll
// (where a read waits for its input too) the unlocks of the unwind go
// unseen. The other builds run those tests.
#if defined(__SANITIZE_THREAD__)
constexpr bool kFollowsCancelsInWaits = false;
#else
constexpr bool kFollowsCancelsInWaits = true;
#endif
constexpr char kCancelInWaitSkipped[] = "a cancel inside a wait is beyond ThreadSanitizer";

TEST_F(ThreadExitTest, AReceiveThreadCancelledWhileAListenerSendsEndsAlone) {
  if (!kFollowsCancelsInWaits) GTEST_SKIP() << kCancelInWaitSkipped;
  std::atomic<bool> recorded{false};
  pthread_t receiveThread{};
  std::atomic<bool> returned{false};
  LoggingListener listener;
  listener.name = "sends";
  listener.then = [&] {
    receiveThread = ::pthread_self();
    recorded = true;
    dispatcher_->Send(SuiteMessage("kestro.SuiteMessage.b"));
    returned = true;
  };
  dispatcher_->AddMessageListener(&listener);
  ASSERT_TRUE(Broker().WaitForHeldPolls(1));
  Broker().HoldDispatches(true);
  Broker().QueueEvents(0, nullptr, {SuiteEvent()});
  ASSERT_TRUE(Broker().Peer().WaitForHeld(1));
  ASSERT_TRUE(recorded);
  ::pthread_cancel(receiveThread);
  ASSERT_TRUE(Eventually([] { return ReceiveThreads() == 0; }));
  Broker().HoldDispatches(false);
  Broker().Peer().Release();
  EXPECT_FALSE(returned);
  EXPECT_EQ(DispatcherStatics::Get().dispatcher.load(), dispatcher_);
  ASSERT_TRUE(EndsWithin([&] { ReleaseAll(); }));
  EXPECT_EQ(DispatcherStatics::Get().dispatcher.load(), nullptr);
  Calls().Take();
}

TEST_F(ThreadExitTest, AReceiveThreadCancelledWhileItPollsEndsAlone) {
  if (!kFollowsCancelsInWaits) GTEST_SKIP() << kCancelInWaitSkipped;
  std::atomic<bool> recorded{false};
  pthread_t receiveThread{};
  LoggingListener listener;
  listener.name = "records";
  listener.then = [&] {
    receiveThread = ::pthread_self();
    recorded = true;
  };
  dispatcher_->AddMessageListener(&listener);
  Deliver({SuiteEvent()});
  ASSERT_TRUE(recorded);
  // Polling again, held at the broker.
  ASSERT_TRUE(Broker().WaitForHeldPolls(1));
  ::pthread_cancel(receiveThread);
  ASSERT_TRUE(Eventually([] { return ReceiveThreads() == 0; }));
  EXPECT_EQ(DispatcherStatics::Get().dispatcher.load(), dispatcher_);
  EXPECT_EQ(dispatcher_->Send(SuiteMessage("kestro.SuiteMessage.b")), MESSAGE_ERROR_NONE);
  ASSERT_TRUE(EndsWithin([&] { ReleaseAll(); }));
  EXPECT_EQ(DispatcherStatics::Get().dispatcher.load(), nullptr);
  Calls().Take();
}

// The task blocks in a wait on descriptors (poll).
bool InPoll(pid_t task) {
  std::ifstream file("/proc/self/task/" + std::to_string(task) + "/syscall");
  long number = -1;
  file >> number;
  return file && (number == SYS_poll || number == SYS_ppoll);
}

// The broker stopped accepting, its listen queue full: the pass after the
// lost poll connects and waits for room, and the receive thread is
// cancelled in that wait. Its exit passes the connect, the factories and the
// loop; the last release still tears everything down.
TEST_F(ThreadExitTest, AReceiveThreadCancelledWhileItsConnectWaitsForRoomEndsAlone) {
  if (!kFollowsCancelsInWaits) GTEST_SKIP() << kCancelInWaitSkipped;
  ASSERT_TRUE(Broker().WaitForHeldPolls(1));
  Broker().Stop();
  ::unlink(ControlPath().c_str());
  nettest::RawLocalSocket stuck(ControlPath(), 0);
  ASSERT_TRUE(stuck.Ok());
  const int queued = ::socket(AF_UNIX, SOCK_STREAM, 0);
  const sockaddr_un address = nettest::LocalAddress(ControlPath());
  ASSERT_EQ(::connect(queued, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
  ASSERT_TRUE(timing_.WaitForBackOffs(1));
  timing_.EndBackOff();
  ASSERT_TRUE(timing_.WaitForPasses(2));
  ASSERT_TRUE(Eventually([&] { return InPoll(timing_.PassTask()); }));
  ::pthread_cancel(timing_.PassThread());
  ASSERT_TRUE(Eventually([] { return ReceiveThreads() == 0; }));
  EXPECT_EQ(DispatcherStatics::Get().dispatcher.load(), dispatcher_);
  ASSERT_TRUE(EndsWithin([&] { ReleaseAll(); }));
  EXPECT_EQ(DispatcherStatics::Get().dispatcher.load(), nullptr);
  ::close(queued);
  ::unlink(ControlPath().c_str());
}

// A last release whose thread is cancelled while it waits for the receive
// thread, which a listener holds until the release has ended.
class CutShortReleaseTest : public ThreadExitTest {
 protected:
  void SetUp() override {
    ThreadExitTest::SetUp();
    if (!kFollowsCancelsInWaits) GTEST_SKIP() << kCancelInWaitSkipped;
  }

  void CutShort() {
    listener_.name = "waits";
    listener_.then = [this] {
      routing_.Set();
      letGo_.Wait();
    };
    dispatcher_->AddMessageListener(&listener_);
    ASSERT_TRUE(Broker().WaitForHeldPolls(1));
    Broker().QueueEvents(0, nullptr, {SuiteEvent()});
    ASSERT_TRUE(routing_.Wait());

    references_ = 0;
    CancellableThread host([] { IKestroMessageDispatcher::ReleaseInstance(); });
    ASSERT_TRUE(host.Started());
    // The release holds the configuration lock while it waits for the
    // receive thread.
    ASSERT_TRUE(Eventually([] {
      qkfoundation::thread::QKMutex &initMutex = DispatcherStatics::Get().initMutex;
      if (!initMutex.TryLock()) return true;
      initMutex.Unlock();
      return false;
    }));
    host.Cancel();
    const bool hostEnded = Eventually([&] { return host.Ended(); });
    letGo_.Set();
    ASSERT_TRUE(hostEnded);
    // Cut short: the lock is free, the dispatcher still there with no
    // reference left.
    ASSERT_TRUE(DispatcherStatics::Get().initMutex.TryLock());
    DispatcherStatics::Get().initMutex.Unlock();
    EXPECT_EQ(DispatcherStatics::Get().dispatcher.load(), dispatcher_);
    EXPECT_EQ(DispatcherStatics::Get().dispatcherRefCount, 0);
  }

  Event routing_;
  Event letGo_;
  LoggingListener listener_;
};

TEST_F(CutShortReleaseTest, TheNextReleaseCompletesIt) {
  ASSERT_NO_FATAL_FAILURE(CutShort());
  ASSERT_TRUE(EndsWithin([] { IKestroMessageDispatcher::ReleaseInstance(); }));
  EXPECT_EQ(DispatcherStatics::Get().dispatcher.load(), nullptr);
  EXPECT_EQ(DispatcherStatics::Get().dispatcherRefCount, 0);
  EXPECT_EQ(ReceiveThreads(), 0);
  dispatcher_ = nullptr;
  Calls().Take();
}

// The half torn-down dispatcher (its connection terminated) is not handed
// out again: the tear-down is completed and a new dispatcher made.
TEST_F(CutShortReleaseTest, TheNextGetInstanceCompletesItAndMakesANewDispatcher) {
  ASSERT_NO_FATAL_FAILURE(CutShort());
  Obtain();
  EXPECT_EQ(DispatcherStatics::Get().dispatcherRefCount, 1);
  ASSERT_TRUE(Broker().WaitForHeldPolls(1));
  EXPECT_EQ(dispatcher_->Send(SuiteMessage("kestro.SuiteMessage.b")), MESSAGE_ERROR_NONE);
  EXPECT_TRUE(Eventually([] { return ReceiveThreads() == 1; }));
  Calls().Take();
}

}  // namespace
}  // namespace dispatchertest
