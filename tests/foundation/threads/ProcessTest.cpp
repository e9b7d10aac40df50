// Starting other programs: Execute's results, its refusals, and Detach.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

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
#include "base/QKExceptions.h"
#include "data/IQKList.h"
#include "data/IQKMutableList.h"
#include "data/IQKNumber.h"
#include "data/IQKString.h"
#include "io/QKFileErrors.h"
#include "system/IQKProcess.h"
#include "system/QKSysError.h"

namespace qkfoundation {
namespace threadtest {
namespace {

using base::QKRef;
using data::IQKList;
using data::IQKMutableList;
using data::IQKString;
using system::IQKProcess;

// KESTRO_SPAWN_PROBE has to expand to a string literal, since it initialises a char array. The
// first argument handed to this program picks its behaviour: "exit", "kill", "args" or "linger".
const char kProbe[] = KESTRO_SPAWN_PROBE;

// No texts give an empty list, not null; Execute refuses a null list with QKNullPtr.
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
  // 6000 polls of 10 ms give up after about a minute. The name's existence alone ends the wait, so
  // a caller that reads the file relies on its content being complete once it appears.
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
  // Members are initialised in declaration order, so temp_ has to stay above dir_.
  const std::string dir_ = temp_.Path();
};

struct ExecuteCase {
  const char *name;
  // A function, not a path: the cases are built when the suite is registered, before a fixture and
  // its directory exist.
  std::function<std::string(const std::string &dir)> executable;
  std::vector<std::string> arguments;
  // The program's exit code, or 128 plus the signal that killed it: SIGKILL is 9, so 137.
  int status;
};

// Cases print as their names.
void PrintTo(const ExecuteCase &c, std::ostream *out) {
  *out << c.name;
}

class ExecuteTest : public ProcessTest, public ::testing::WithParamInterface<ExecuteCase> {};

TEST_P(ExecuteTest, ReturnsTheOutcome) {
  const ExecuteCase &c = GetParam();
  // Called before Execute because the function may first have to create the file it names.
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
                      // The temporary stream closes at the end of this statement, so the text is
                      // on file before the mode changes and the program is started.
                      std::ofstream(path) << "not a program\n";
                      // With no execute bit for anyone, execv fails even for root.
                      chmod(path.c_str(), 0600);
                      return path;
                    },
                    {},
                    71}),
    [](const ::testing::TestParamInfo<ExecuteCase> &info) { return info.param.name; });

// Turns every outcome within the IQKException family into text, so that a mismatch shows up in the
// comparison. The handler for the expected class comes first, as the base class handler would
// otherwise catch it too.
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
  // Mode 0700 has the owner's execute bit, so the refusal has to come from this being a directory.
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
  // The explicit count of 3 keeps the NUL and the 'b' in the string; as a C string it would end
  // after "a".
  IQKType *cut = IQKString::String(withNul, 3);
  EXPECT_THROW(IQKProcess::Execute(S(kProbe), IQKList::List(1, &cut)), base::QKIllegalArgument);
  // Cut at the NUL, this path would name the real probe and the call would succeed. The size is
  // therefore passed along below, so that the string keeps all its bytes.
  const std::string pathWithNul = std::string(kProbe) + '\0' + "x";
  EXPECT_THROW(IQKProcess::Execute(IQKString::UTF8String(pathWithNul.data(), pathWithNul.size()),
                                   Arguments({"exit", "0"})),
               system::QKSysError);
}

// The arguments arrive in order, as given: no shell sees them.
TEST_F(ProcessTest, ArgumentsArriveVerbatim) {
  // "args" selects the behaviour and the second text is the file the probe writes; both are
  // expected back like the rest. A shell would split, expand or drop several of the others.
  const std::vector<std::string> given = {"args", Path("args"), "two words",  "$HOME",
                                          "*",    "",           "caf\xC3\xA9"};
  ASSERT_EQ(IQKProcess::Execute(S(kProbe), Arguments(given)), 0);
  // The program's own path comes first, then one line per argument, the empty one giving an empty
  // line: eight lines for seven arguments.
  std::string expected = std::string(kProbe) + "\n";
  for (const std::string &text : given) expected += text + "\n";
  EXPECT_EQ(ReadFile(Path("args")), expected);
}

// A child that someone else reaps leaves no status to report: -1, not
// success.
TEST_F(ProcessTest, UnknownOutcomeIsMinusOne) {
  struct sigaction reapForUs = {};
  // While SIGCHLD is ignored the kernel reaps children itself, so waiting for one finds no status,
  // although this probe exits with 0.
  reapForUs.sa_handler = SIG_IGN;
  sigemptyset(&reapForUs.sa_mask);
  struct sigaction previous = {};
  ASSERT_EQ(sigaction(SIGCHLD, &reapForUs, &previous), 0);
  const int status = IQKProcess::Execute(S(kProbe), Arguments({"exit", "0"}));
  // Restored before the check, because the disposition is process-wide and later tests need their
  // children's statuses.
  sigaction(SIGCHLD, &previous, nullptr);
  EXPECT_EQ(status, -1);
}

// Detach returns while the program still runs, in a process that is not
// ours, and the program inherits none of our descriptors above 2.
TEST_F(ProcessTest, DetachReturnsWhileTheGrandchildRuns) {
  const int inherited = open(Path("plain").c_str(), O_CREAT | O_WRONLY, 0600);  // no CLOEXEC
  ASSERT_GT(inherited, 2);
  IQKProcess::Detach(S(kProbe), Arguments({"linger", dir_}));
  // Closed only after Detach returns, so the descriptor was open throughout the start of the
  // program.
  close(inherited);

  ASSERT_TRUE(WaitForFile(Path("report")));
  const std::string report = ReadFile(Path("report"));
  pid_t grandchild = 0;
  pid_t parent = 0;
  // Tells a report without an "fds=" line from one whose list is empty; only the latter passes.
  std::string descriptors = "unread";
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    // rfind with position 0 matches only at the start of the line, so "ppid=12" is not taken for a
    // "pid=" line.
    if (line.rfind("pid=", 0) == 0) grandchild = std::stoi(line.substr(4));
    if (line.rfind("ppid=", 0) == 0) parent = std::stoi(line.substr(5));
    if (line.rfind("fds=", 0) == 0) descriptors = line.substr(4);
  }
  // Has to stop the test here: kill with pid 0 further down would signal the test's own process
  // group.
  ASSERT_GT(grandchild, 0) << report;
  EXPECT_FALSE(Exists(Path("done")));  // still waiting for the stop file
  EXPECT_NE(parent, getpid());
  EXPECT_EQ(descriptors, "");

  std::ofstream(Path("stop")) << "stop\n";
  // The grandchild is not our child and cannot be waited for, so its "done" file stands in for its
  // end. If that never appears, it is killed rather than left running.
  const bool ended = WaitForFile(Path("done"));
  if (!ended) kill(grandchild, SIGKILL);
  EXPECT_TRUE(ended);
}

}  // namespace
}  // namespace threadtest
}  // namespace qkfoundation
