// The launchers with a real agent process: one that binds its pipe late, and
// one that connects back to a pool launcher.

#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

#include "ForkedChild.h"
#include "NcommTestSupport.h"
#include "data/IQKList.h"
#include "data/IQKMutableList.h"
#include "io/QKTimeOut.h"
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

}  // namespace
}  // namespace ncommtest
