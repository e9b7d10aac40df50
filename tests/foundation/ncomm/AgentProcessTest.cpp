// The launchers with a real agent process: one that binds its pipe late, one
// that connects back to a pool launcher, and one that does neither, whose
// waits a forced Dispose ends.

#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ForkedChild.h"
#include "NcommTestSupport.h"
#include "data/IQKList.h"
#include "data/IQKMutableList.h"
#include "io/QKTimeOut.h"
#include "ncomm/AgentLauncher.h"
#include "ncomm/PoolLauncher.h"

namespace ncommtest {
namespace {

using qkfoundation::base::QKAdopt;
using qkfoundation::data::IQKList;
using qkfoundation::data::IQKMutableList;

const char kAgent[] = KESTRO_NCOMM_TEST_AGENT;

class AgentProcessTest : public qkfoundation::testsupport::PoolTest {
 protected:
  static void SetUpTestSuite() {
    // Detached agents become this process's children, so each one can be
    // waited for (and ended) here.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  }
  void TearDown() override {
    if (service_) service_->Dispose(false);
    service_ = nullptr;
    EndAgent();
    ReapChildren();
    PoolTest::TearDown();
  }

  IQKList *Arguments(const std::vector<std::string> &args) {
    IQKMutableList *list = IQKMutableList::List(static_cast<int>(args.size()));
    for (const std::string &arg : args) list->Add(Str(arg));
    return list;
  }
  std::vector<std::string> Texts(IQKType *list) {
    std::vector<std::string> texts;
    auto *items = dynamic_cast<IQKList *>(list);
    for (int i = 0; items && i < items->Count(); ++i) {
      texts.push_back(Text(dynamic_cast<IQKString *>(items->Get(i))));
    }
    return texts;
  }
  INCResult *Execute(INCChannelFactory *factory) {
    service_ = INCService::Service(factory, 5, 0);
    return service_->Execute(INCRequest::Request(Str("hello")));
  }

  // Waits for the agent to leave after its client has gone; ends it when it
  // does not.
  void EndAgent() {
    pid_t pid = 0;
    std::ifstream(pidFile_) >> pid;
    if (pid <= 0) return;
    for (int i = 0; i < 200; ++i) {
      if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "the agent did not end by itself";
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }

  // Waits for every other child (an agent that ended early) to be gone.
  void ReapChildren() {
    for (int i = 0; i < 200; ++i) {
      const pid_t pid = ::waitpid(-1, nullptr, WNOHANG);
      if (pid < 0) return;  // none left
      if (pid == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "a started process did not end";
  }

  qkfoundation::testsupport::TempDir dir_{"kestro-nc"};
  const std::string pidFile_ = dir_ / "agent.pid";
  QKRef<INCService> service_;
};

TEST_F(AgentProcessTest, LaunchedAgentThatBindsLateIsReached) {
  const std::string socket = dir_ / "agent.sock";
  const std::vector<std::string> args = {"pipe", socket, "0.3", pidFile_};
  INCResult *result = Execute(INCChannelFactory::AgentLauncher(
      Str(kAgent), Arguments(args), INCChannelFactory::PipeFactory(Str(socket)), 10.0));
  EXPECT_EQ(Texts(result->Results()->Get(Str("args"))), args);
}

TEST_F(AgentProcessTest, PoolLauncherStartsTheAgentWithItsPortFirst) {
  INCResult *result = Execute(INCChannelFactory::PoolLauncher(Str(kAgent), Arguments({pidFile_})));
  const std::vector<std::string> args = Texts(result->Results()->Get(Str("args")));
  ASSERT_EQ(args.size(), 3u);
  EXPECT_EQ(args[0], "-port");
  EXPECT_GT(std::stoi(args[1]), 0);
  EXPECT_EQ(args[2], pidFile_);
}

TEST_F(AgentProcessTest, PoolLauncherGivesUpOnAnAgentThatNeverConnects) {
  // Two extra arguments make the agent print its usage and leave.
  QKRef<INCChannelFactory> launcher = QKAdopt<INCChannelFactory>(
      new qkfoundation::ncomm::PoolLauncher(Str(kAgent), Arguments({"no", "such"}), 0.3));
  EXPECT_EQ(MessageOf<qkfoundation::io::QKTimeOut>([&] { launcher->Connect(false); }),
            "Agent did not connect within 0.300000 seconds");
}

// Before the real agent, a process of another user connects to the port
// and sends what no agent would.
class ImpostorFirst : public qkfoundation::ncomm::PoolLauncher {
 public:
  using PoolLauncher::PoolLauncher;
  std::unique_ptr<qkfoundation::testsupport::ForkedChild> impostor;

 protected:
  void StartAgent(IQKList *arguments) override {
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port =
        htons(static_cast<uint16_t>(std::stoi(Text(static_cast<IQKString *>(arguments->Get(1))))));
    impostor = std::make_unique<qkfoundation::testsupport::ForkedChild>([&](int report) {
      bool ok = ::setuid(qkfoundation::testsupport::ForkedChild::kNobody) == 0;
      int fd = ok ? ::socket(AF_INET, SOCK_STREAM, 0) : -1;
      ok = ok && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
           ::write(fd, "NOTQKNC!", 8) == 8;
      char byte = ok ? 'C' : 'F';
      ::write(report, &byte, 1);
    });
    EXPECT_EQ(impostor->Report(), 'C');
    PoolLauncher::StartAgent(arguments);
  }
};

TEST_F(AgentProcessTest, PoolLauncherTakesOnlyAConnectionOfItsOwnUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a process as another user";
  QKRef<ImpostorFirst> launcher =
      QKAdopt(new ImpostorFirst(Str(kAgent), Arguments({pidFile_}), 10.0));
  INCResult *result = Execute(launcher.Get());
  EXPECT_EQ(Texts(result->Results()->Get(Str("args"))).at(0), "-port");
  launcher->impostor.reset();
}

// Counts the Connect calls that have begun and the agent's starts, so a
// test can tell when its requests wait in the launcher.
class Sightings {
 public:
  void Count(int &counter) {
    std::lock_guard<std::mutex> guard(lock_);
    ++counter;
    changed_.notify_all();
  }
  bool WaitFor(int connects, int starts) {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, std::chrono::seconds(30),
                             [&] { return connects_ >= connects && starts_ >= starts; });
  }
  int connects_ = 0;
  int starts_ = 0;

 private:
  std::mutex lock_;
  std::condition_variable changed_;
};

class WatchedAgentLauncher : public qkfoundation::ncomm::AgentLauncher {
 public:
  using AgentLauncher::AgentLauncher;
  Sightings seen;
  qkfoundation::io::IQKTimeoutChannel *Connect(bool startOnly) override {
    seen.Count(seen.connects_);
    return AgentLauncher::Connect(startOnly);
  }

 protected:
  void StartAgent() override {
    AgentLauncher::StartAgent();
    seen.Count(seen.starts_);
  }
};

class WatchedPoolLauncher : public qkfoundation::ncomm::PoolLauncher {
 public:
  using PoolLauncher::PoolLauncher;
  Sightings seen;

 protected:
  void StartAgent(IQKList *arguments) override {
    PoolLauncher::StartAgent(arguments);
    seen.Count(seen.starts_);
  }
};

// Runs `count` requests, each on a thread of its own; once `ready` says
// they wait, disposes the service with force from this thread, which must
// return long before the 120 s launch time-out (a bound generous enough for
// a loaded machine), and gives each request's failure.
std::vector<std::string> FailuresOfForcedDispose(INCService *service, int count,
                                                 const std::function<bool()> &ready) {
  QKRef<INCService> held(service);
  std::vector<std::string> failures(count);
  std::vector<std::thread> requests;
  for (int i = 0; i < count; ++i) {
    requests.push_back(InPool([held, &failures, i] {
      failures[i] = MessageOf([&] { held->Execute(INCRequest::Request(Str("hello"))); });
    }));
  }
  EXPECT_TRUE(ready());
  const auto start = std::chrono::steady_clock::now();
  service->Dispose(true);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 30.0);
  for (std::thread &request : requests) request.join();
  return failures;
}

// The agent leaves without binding its pipe. Two requests wait for it: one
// polls, the other waits for the launcher's monitor and polls after it.
// Each fails as a connection that could not be made.
TEST_F(AgentProcessTest, ForcedDisposeEndsThePollingForAnAgentThatNeverBinds) {
  const std::string socket = dir_ / "agent.sock";
  const std::string unreachable =
      MessageOf([&] { INCChannelFactory::PipeFactory(Str(socket))->Connect(false); });
  QKRef<WatchedAgentLauncher> launcher = QKAdopt(new WatchedAgentLauncher(
      Str(kAgent), Arguments({"no", "such"}), INCChannelFactory::PipeFactory(Str(socket)),
      INCChannelFactory::kDefaultLaunchTimeout));
  service_ = INCService::Service(launcher.Get(), 5, 0);
  const std::vector<std::string> failures =
      FailuresOfForcedDispose(service_.Get(), 2, [&] { return launcher->seen.WaitFor(2, 1); });
  ASSERT_FALSE(unreachable.empty());
  for (const std::string &failure : failures) EXPECT_EQ(failure, unreachable);
}

TEST_F(AgentProcessTest, ForcedDisposeEndsThePoolLaunchersWaitForItsAgent) {
  QKRef<WatchedPoolLauncher> launcher =
      QKAdopt(new WatchedPoolLauncher(Str(kAgent), Arguments({"no", "such"})));
  service_ = INCService::Service(launcher.Get(), 5, 0);
  const std::vector<std::string> failures =
      FailuresOfForcedDispose(service_.Get(), 1, [&] { return launcher->seen.WaitFor(0, 1); });
  EXPECT_EQ(failures, std::vector<std::string>{"Agent launch cancelled"});
}

}  // namespace
}  // namespace ncommtest
