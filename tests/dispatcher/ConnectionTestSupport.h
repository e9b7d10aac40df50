#pragma once

// The broker connection against a scripted broker at its control endpoint:
// an installation of the test's own, the endpoint inside the test's folder,
// a listener that records, and a receive-loop timing that shows each pass
// and back-off and ends back-offs on the test's word.

#include <dirent.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DispatcherTestSupport.h"
#include "EventData.h"
#include "Eventually.h"
#include "IEventDataListener.h"
#include "ReceiveLoopTiming.h"
#include "ScriptedBroker.h"
#include "XWServiceManager.h"
#include "data/IQKMap.h"
#include "data/IQKMutableMap.h"
#include "data/IQKString.h"
#include "data/QKStringLiteral.h"
#include "duskwell/EndpointIdentifiers.h"
#include "duskwell/IQKDriveSupport.h"

namespace dispatchertest {

using ostrel::kestro::servicemgr::EventData;
using ostrel::kestro::servicemgr::IEventDataListener;
using ostrel::kestro::servicemgr::IXWServiceManager;
using ostrel::kestro::servicemgr::ReceiveLoopTiming;
using ostrel::kestro::servicemgr::XWServiceManager;
using qkfoundation::testsupport::Eventually;

constexpr double kBound = 30.0;  // seconds: far above any expected wait

inline std::string Text(qkfoundation::data::IQKString *string) {
  return string ? string->UTF8String() : "(null)";
}

// The entry of a map the broker received; null when absent.
inline qkfoundation::IQKType *Entry(qkfoundation::data::IQKMap *map, const char *key) {
  return map->Get(qkfoundation::data::IQKString::UTF8String(key));
}

inline std::string TextEntry(qkfoundation::data::IQKMap *map, const char *key) {
  auto *string = dynamic_cast<qkfoundation::data::IQKString *>(Entry(map, key));
  return string ? string->UTF8String() : "(absent or not a string)";
}

// A reply map {"status": status, "message": message}; null leaves a key out.
inline qkfoundation::data::IQKMap *StatusReply(qkfoundation::IQKType *status,
                                               const char *message = nullptr) {
  qkfoundation::data::IQKMutableMap *reply = qkfoundation::data::IQKMutableMap::Map(2);
  if (status) reply->Set(QK_LITERAL("status"), status);
  if (message) reply->Set(QK_LITERAL("message"), qkfoundation::data::IQKString::UTF8String(message));
  return reply;
}

// Runs `action` on a thread of its own; true when it ended within
// `seconds`. The thread is joined either way.
inline bool EndsWithin(const std::function<void()> &action, double seconds = kBound) {
  std::promise<void> done;
  std::thread runner([&] {
    action();
    done.set_value();
  });
  const bool ended =
      done.get_future().wait_for(std::chrono::duration<double>(seconds)) == std::future_status::ready;
  runner.join();
  return ended;
}

// The threads of this process named like the receive thread.
inline int ReceiveThreads() {
  int count = 0;
  DIR *tasks = ::opendir("/proc/self/task");
  if (!tasks) return -1;
  while (const dirent *task = ::readdir(tasks)) {
    if (task->d_name[0] == '.') continue;
    std::string name;
    std::ifstream(std::string("/proc/self/task/") + task->d_name + "/comm") >> name;
    count += name == "KestroMsgRecv";
  }
  ::closedir(tasks);
  return count;
}

// Records every event it is given.
class RecordingListener : public IEventDataListener {
 public:
  void Finished(const EventData &event) override {
    std::lock_guard<std::mutex> guard(lock_);
    events_.push_back(event);
    changed_.notify_all();
  }
  std::vector<EventData> Events() const {
    std::lock_guard<std::mutex> guard(lock_);
    return events_;
  }
  bool WaitForEvents(std::size_t count, double seconds = kBound) const {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, std::chrono::duration<double>(seconds),
                             [&] { return events_.size() >= count; });
  }

 private:
  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  std::vector<EventData> events_;
};

// Every pass's service request and every back-off the loop asks for. A
// back-off is held until the test ends it (then the next pass follows at
// once); after Stop, and while a test lets the loop go (LetGo), every
// back-off waits `kStopped` seconds on the receive thread's monitor, so only
// Terminate ends it. A back-off held here is out of Terminate's reach: a
// test lets the loop go before it ends the connection.
class TestTiming : public ReceiveLoopTiming {
 public:
  static constexpr double kStopped = 600.0;

  struct Pass {
    bool force;
    double launchTimeout;
  };

  void PassBegins(bool force, double launchTimeout) override {
    std::lock_guard<std::mutex> guard(lock_);
    passes_.push_back(Pass{force, launchTimeout});
    passThread_ = ::pthread_self();
    passTask_ = static_cast<pid_t>(::syscall(SYS_gettid));
    changed_.notify_all();
  }
  double BackOff(double requested) override {
    std::unique_lock<std::mutex> guard(lock_);
    backOffs_.push_back(requested);
    const std::size_t index = backOffs_.size();
    changed_.notify_all();
    changed_.wait(guard, [&] { return stopped_ || lettingGo_ || ended_ >= index; });
    return stopped_ || lettingGo_ ? kStopped : 0.0;
  }

  // Lets the oldest back-off not yet ended go on.
  void EndBackOff() {
    std::lock_guard<std::mutex> guard(lock_);
    ++ended_;
    changed_.notify_all();
  }
  void Stop() {
    std::lock_guard<std::mutex> guard(lock_);
    stopped_ = true;
    changed_.notify_all();
  }
  // While true, back-offs (held now or to come) go to the monitor, where
  // Terminate ends them.
  void LetGo(bool lettingGo) {
    std::lock_guard<std::mutex> guard(lock_);
    lettingGo_ = lettingGo;
    changed_.notify_all();
  }
  bool WaitForBackOffs(std::size_t count, double seconds = kBound) const {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, std::chrono::duration<double>(seconds),
                             [&] { return backOffs_.size() >= count; });
  }
  bool WaitForPasses(std::size_t count, double seconds = kBound) const {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, std::chrono::duration<double>(seconds),
                             [&] { return passes_.size() >= count; });
  }
  std::vector<double> BackOffs() const {
    std::lock_guard<std::mutex> guard(lock_);
    return backOffs_;
  }
  std::vector<Pass> Passes() const {
    std::lock_guard<std::mutex> guard(lock_);
    return passes_;
  }
  // The thread of the latest pass, and its task id in /proc.
  pthread_t PassThread() const {
    std::lock_guard<std::mutex> guard(lock_);
    return passThread_;
  }
  pid_t PassTask() const {
    std::lock_guard<std::mutex> guard(lock_);
    return passTask_;
  }

 private:
  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  std::vector<Pass> passes_;
  std::vector<double> backOffs_;
  pthread_t passThread_{};
  pid_t passTask_ = 0;
  std::size_t ended_ = 0;
  bool stopped_ = false;
  bool lettingGo_ = false;
};

// An installed broker (a file at the shared-support location), the control
// endpoint inside the test's folder served by a scripted broker, and the
// test's timing in the receive loop. The connection made through Connect is
// deleted at the end; detached programs the library starts become children
// of the test process and are reaped.
class ConnectionTest : public InstallTest {
 protected:
  static void SetUpTestSuite() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }

  void SetUp() override {
    InstallTest::SetUp();
    ASSERT_EQ(dir_.Path().rfind("/tmp/", 0), 0u) << "the endpoint must be below /tmp";
    qkfoundation::duskwell::EndpointIdentifiers::SetBroker(
        qkfoundation::data::IQKString::UTF8String(BrokerId().c_str()));
    MakeExecutable(SharedSupportBroker());
    ReceiveLoopTiming::Set(&timing_);
  }
  void TearDown() override {
    timing_.Stop();
    Disconnect();
    broker_.reset();
    ReceiveLoopTiming::Set(nullptr);
    qkfoundation::duskwell::EndpointIdentifiers::SetBroker(nullptr);
    ::unsetenv(XWServiceManager::kLaunchParamVariable);
    ReapChildren();
    InstallTest::TearDown();
  }

  // The broker identifier that puts the control endpoint into this test's
  // folder.
  std::string BrokerId() const { return dir_.Path().substr(5) + "/broker"; }
  std::string ControlPath() {
    return Text(qkfoundation::duskwell::IQKDriveSupport::GetQZPInstance()->CtrlPipeName());
  }
  kestro_test::ScriptedBroker &StartBroker(kestro_test::PeerOptions options = {}) {
    broker_ = std::make_unique<kestro_test::ScriptedBroker>(ControlPath(), options);
    return *broker_;
  }
  kestro_test::ScriptedBroker &Broker() { return *broker_; }

  IXWServiceManager *Connect() {
    connection_ = IXWServiceManager::Instance();
    return connection_;
  }
  // Deletes the connection, as the dispatcher's last release does.
  void Disconnect() {
    delete connection_;
    connection_ = nullptr;
  }
  // Connects and registers `listener_` on the channel "test.channel".
  IXWServiceManager *Register() {
    IXWServiceManager *connection = Connect();
    EXPECT_EQ(connection->RegisterForEvents("test.channel", "test.app", "1.2", &listener_),
              MESSAGE_ERROR_NONE);
    return connection;
  }

  // Waits for every child to end (bounded), then reaps them.
  void ReapChildren() {
    Eventually([] {
      int status = 0;
      const pid_t pid = ::waitpid(-1, &status, WNOHANG);
      return pid == -1;  // ECHILD: none left
    });
  }

  TestTiming timing_;
  RecordingListener listener_;
  IXWServiceManager *connection_ = nullptr;

 private:
  std::unique_ptr<kestro_test::ScriptedBroker> broker_;
};

}  // namespace dispatchertest
