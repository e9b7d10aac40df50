// Starting other programs: Execute's results, its refusals, and Detach.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "PoolTest.h"
#include "TempDir.h"
#include "ThreadTestSupport.h"
#include "base/IQKAutoReleasePool.h"
#include "base/QKExceptions.h"
#include "data/IQKList.h"
#include "data/IQKMutableList.h"
#include "data/IQKNumber.h"
#include "data/IQKString.h"
#include "io/QKFileErrors.h"
#include "system/IQKProcess.h"
#include "system/QKSysError.h"
#include "thread/QKSynchronized.h"

namespace qkfoundation {
namespace threadtest {
namespace {

using base::QKRef;
using data::IQKList;
using data::IQKMutableList;
using data::IQKString;
using system::IQKProcess;

const char kProbe[] = KESTRO_SPAWN_PROBE;

IQKList *Arguments(const std::vector<std::string> &texts) {
  IQKMutableList *list = IQKMutableList::List(0);
  for (const std::string &text : texts) {
    IQKType *item = S(text);
    list->Add(1, &item);
  }
  return list;
}

bool Exists(const std::string &path) {
  return access(path.c_str(), F_OK) == 0;
}

// Polls for a file that another process writes; a generous bound so that a
// broken build fails instead of hanging.
bool WaitForFile(const std::string &path) {
  for (int i = 0; i < 6000; ++i) {
    if (Exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// A private directory, removed with its files.
class ProcessTest : public testsupport::PoolTest {
 protected:
  std::string Path(const char *name) const { return temp_ / name; }

  testsupport::TempDir temp_{"qkproc"};
  const std::string dir_ = temp_.Path();
};

struct ExecuteCase {
  const char *name;
  std::function<std::string(const std::string &dir)> executable;
  std::vector<std::string> arguments;
  int status;
};

// Cases print as their names.
void PrintTo(const ExecuteCase &c, std::ostream *out) {
  *out << c.name;
}

class ExecuteTest : public ProcessTest, public ::testing::WithParamInterface<ExecuteCase> {};

TEST_P(ExecuteTest, ReturnsTheOutcome) {
  const ExecuteCase &c = GetParam();
  const std::string executable = c.executable(dir_);
  EXPECT_EQ(IQKProcess::Execute(S(executable), Arguments(c.arguments)), c.status);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExecuteTest,
    ::testing::Values(
        ExecuteCase{"ExitZero", [](const std::string &) { return kProbe; }, {"exit", "0"}, 0},
        ExecuteCase{"ExitThree", [](const std::string &) { return kProbe; }, {"exit", "3"}, 3},
        ExecuteCase{"Exit255", [](const std::string &) { return kProbe; }, {"exit", "255"}, 255},
        ExecuteCase{
            "KilledBySignal9", [](const std::string &) { return kProbe; }, {"kill"}, 128 + SIGKILL},
        // execv fails in the child, which can only say so by its status.
        ExecuteCase{"RegularFileNotExecutable",
                    [](const std::string &dir) {
                      const std::string path = dir + "/plain";
                      std::ofstream(path) << "not a program\n";
                      chmod(path.c_str(), 0600);
                      return path;
                    },
                    {},
                    71}),
    [](const ::testing::TestParamInfo<ExecuteCase> &info) { return info.param.name; });

template <class Exception>
std::string MessageOfThrow(const std::function<void()> &call) {
  try {
    call();
  } catch (Exception &e) {
    return Text(e.What());
  } catch (base::IQKException &e) {
    return "wrong class: " + Text(e.ClassName()) + ": " + Text(e.What());
  }
  return "no exception";
}

TEST_F(ProcessTest, RefusesWhatCannotBeAProgram) {
  mkdir(Path("sub").c_str(), 0700);
  EXPECT_EQ(MessageOfThrow<system::QKAccessDenied>(
                [&] { IQKProcess::Execute(S(Path("sub")), Arguments({})); }),
            "Invalid executable: " + Path("sub") + " <13: Permission denied>");
  EXPECT_EQ(MessageOfThrow<io::QKFileNotFound>(
                [&] { IQKProcess::Execute(S(Path("missing")), Arguments({})); }),
            "stat('" + Path("missing") + "') failed <2: No such file or directory>");
  EXPECT_THROW(IQKProcess::Detach(S(Path("missing")), Arguments({})), io::QKFileNotFound);

  EXPECT_THROW(IQKProcess::Execute(nullptr, Arguments({})), base::QKNullPtr);
  EXPECT_THROW(IQKProcess::Execute(S(kProbe), nullptr), base::QKNullPtr);
  EXPECT_THROW(IQKProcess::Open(nullptr), base::QKNullPtr);
  IQKType *number = data::IQKNumber::Int(3);
  EXPECT_THROW(IQKProcess::Execute(S(kProbe), IQKList::List(1, &number)), base::QKBadCast);
  // Text after a NUL would never reach the program.
  const unsigned short withNul[] = {'a', 0, 'b'};
  IQKType *cut = IQKString::String(withNul, 3);
  EXPECT_THROW(IQKProcess::Execute(S(kProbe), IQKList::List(1, &cut)), base::QKIllegalArgument);
  const std::string pathWithNul = std::string(kProbe) + '\0' + "x";
  EXPECT_THROW(IQKProcess::Execute(IQKString::UTF8String(pathWithNul.data(), pathWithNul.size()),
                                   Arguments({"exit", "0"})),
               system::QKSysError);
}

// The arguments arrive in order, as given: no shell sees them.
TEST_F(ProcessTest, ArgumentsArriveVerbatim) {
  const std::vector<std::string> given = {"args", Path("args"), "two words",  "$HOME",
                                          "*",    "",           "caf\xC3\xA9"};
  ASSERT_EQ(IQKProcess::Execute(S(kProbe), Arguments(given)), 0);
  std::string expected = std::string(kProbe) + "\n";
  for (const std::string &text : given) expected += text + "\n";
  EXPECT_EQ(ReadFile(Path("args")), expected);
}

// A program started from a thread that blocks signals runs with none
// blocked, so it can be ended.
TEST_F(ProcessTest, ProgramStartsWithNoSignalBlocked) {
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGTERM);
  sigaddset(&blocked, SIGINT);
  sigset_t previous;
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &previous), 0);
  const int status = IQKProcess::Execute(S(kProbe), Arguments({"mask", Path("mask")}));
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(ReadFile(Path("mask")), "none");
}

// A child that someone else reaps leaves no status to report: -1, not
// success.
TEST_F(ProcessTest, UnknownOutcomeIsMinusOne) {
  struct sigaction reapForUs = {};
  reapForUs.sa_handler = SIG_IGN;
  sigemptyset(&reapForUs.sa_mask);
  struct sigaction previous = {};
  ASSERT_EQ(sigaction(SIGCHLD, &reapForUs, &previous), 0);
  const int status = IQKProcess::Execute(S(kProbe), Arguments({"exit", "0"}));
  sigaction(SIGCHLD, &previous, nullptr);
  EXPECT_EQ(status, -1);
}

// Detach returns while the program still runs, in a process that is not
// ours, and the program inherits none of our descriptors above 2.
TEST_F(ProcessTest, DetachReturnsWhileTheGrandchildRuns) {
  const int inherited = open(Path("plain").c_str(), O_CREAT | O_WRONLY, 0600);  // no CLOEXEC
  ASSERT_GT(inherited, 2);
  IQKProcess::Detach(S(kProbe), Arguments({"linger", dir_}));
  close(inherited);

  ASSERT_TRUE(WaitForFile(Path("report")));
  const std::string report = ReadFile(Path("report"));
  pid_t grandchild = 0;
  pid_t parent = 0;
  std::string descriptors = "unread";
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("pid=", 0) == 0) grandchild = std::stoi(line.substr(4));
    if (line.rfind("ppid=", 0) == 0) parent = std::stoi(line.substr(5));
    if (line.rfind("fds=", 0) == 0) descriptors = line.substr(4);
  }
  ASSERT_GT(grandchild, 0) << report;
  EXPECT_FALSE(Exists(Path("done")));  // still waiting for the stop file
  EXPECT_NE(parent, getpid());
  EXPECT_EQ(descriptors, "");

  std::ofstream(Path("stop")) << "stop\n";
  const bool ended = WaitForFile(Path("done"));
  if (!ended) kill(grandchild, SIGKILL);
  EXPECT_TRUE(ended);
}

// The processes whose parent is this one, read from /proc.
std::vector<pid_t> OwnChildren() {
  std::vector<pid_t> children;
  DIR *proc = opendir("/proc");
  if (!proc) return children;
  while (const dirent *entry = readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0) continue;
    const std::string stat = ReadFile("/proc/" + std::string(entry->d_name) + "/stat");
    const std::size_t name = stat.rfind(')');
    if (name == std::string::npos) continue;
    std::istringstream fields(stat.substr(name + 1));
    std::string state;
    pid_t parent = 0;
    if (fields >> state >> parent && parent == getpid()) children.push_back(pid);
  }
  closedir(proc);
  return children;
}

// While it lives, every process started meanwhile stays a child of this
// one, detached programs too once their starter has gone: each can be ended
// by its id, and all are reaped here.
class KeepDescendants {
 public:
  KeepDescendants() { prctl(PR_SET_CHILD_SUBREAPER, 1); }
  ~KeepDescendants() {
    for (pid_t pid : OwnChildren()) kill(pid, SIGKILL);
    while (waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
    }
    prctl(PR_SET_CHILD_SUBREAPER, 0);
  }
  KeepDescendants(const KeepDescendants &) = delete;
  KeepDescendants &operator=(const KeepDescendants &) = delete;
};

// Programs start in a host whose other threads hold the monitors and the
// allocator at any moment: the child touches none of them, so no start
// hangs on a lock that a thread of the parent held at the fork. A start
// that hangs all the same is ended by its id and fails the test.
TEST_F(ProcessTest, StartsWhileOtherThreadsHoldLocks) {
  KeepDescendants descendants;
  std::atomic<bool> stop{false};
  std::vector<std::thread> busy;
  for (int t = 0; t < 4; ++t) {
    busy.emplace_back([&stop, t] {
      base::IQKAutoReleasePool *pool = base::IQKAutoReleasePool::Create();
      char objects[64];
      for (int i = 0; !stop; ++i) {
        // Each lock of an address nobody holds binds a monitor record and
        // the unlock gives it back, both under the process-wide pool lock.
        for (char &object : objects) thread::QKSynchronized lock(&object);
        if (i % 16 == 0) {
          base::IQKAutoReleasePool *inner = base::IQKAutoReleasePool::Create();
          IQKString::UTF8String(
              std::string(static_cast<std::size_t>(64 + i % 512), 'a' + t).c_str());
          inner->Dispose();
        }
      }
      pool->Dispose();
    });
  }

  constexpr int kRounds = 20;
  std::atomic<bool> finished{false};
  std::atomic<bool> giveUp{false};
  std::thread starter([&] {
    base::IQKAutoReleasePool *pool = base::IQKAutoReleasePool::Create();
    for (int i = 0; i < kRounds && !giveUp; ++i) {
      EXPECT_EQ(IQKProcess::Execute(S(kProbe), Arguments({"exit", "0"})), 0) << i;
      IQKProcess::Detach(S(kProbe), Arguments({"args", temp_ / ("args" + std::to_string(i))}));
    }
    pool->Dispose();
    finished = true;
  });
  for (int waited = 0; !finished && waited < 12000; ++waited) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!finished) {
    ADD_FAILURE() << "a program start hung";
    giveUp = true;
    while (!finished) {
      for (pid_t pid : OwnChildren()) kill(pid, SIGKILL);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  starter.join();
  stop = true;
  for (std::thread &thread : busy) thread.join();
  for (int i = 0; i < kRounds && !giveUp; ++i) {  // each detached program ran to its end
    EXPECT_TRUE(WaitForFile(temp_ / ("args" + std::to_string(i)))) << i;
  }
}

}  // namespace
}  // namespace threadtest
}  // namespace qkfoundation
