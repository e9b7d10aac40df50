// The process-table reader: a table of its own in a private directory for
// the reading rules, then the system's table with processes this test
// starts.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include "ForkedChild.h"
#include "NamedProgram.h"
#include "TempDir.h"
#include "__linux__/QKProcessTable.h"

namespace qkfoundation {
namespace systemtest {
namespace {

using posix::QKListProcesses;
using posix::QKListUserProcesses;
using posix::QKProcessEntry;
using testsupport::ForkedChild;
using testsupport::TempDir;

constexpr uid_t kUser = 1000;

// A process folder of a made-up table: a status file with the given user
// (none: no status file), an exe link (empty: none) and a comm file (empty:
// none).
struct FakeProcess {
  std::string name;
  const char *uid;
  std::string exe;
  std::string comm;
};

class FakeTable {
 public:
  explicit FakeTable(const std::vector<FakeProcess> &processes) {
    for (const FakeProcess &process : processes) {
      const std::string folder = dir_ / process.name;
      ::mkdir(folder.c_str(), 0700);
      if (process.uid) {
        std::ofstream(folder + "/status") << "Name:\tx\nUmask:\t0022\nState:\tS (sleeping)\n"
                                          << "Uid:\t" << process.uid << "\t0\t0\t0\n";
      }
      if (!process.exe.empty()) ::symlink(process.exe.c_str(), (folder + "/exe").c_str());
      if (!process.comm.empty()) std::ofstream(folder + "/comm") << process.comm;
    }
  }
  const std::string &Root() const { return dir_.Path(); }

 private:
  TempDir dir_{"qk-proc"};
};

std::vector<QKProcessEntry> List(const FakeTable &table, uid_t uid = kUser) {
  std::vector<QKProcessEntry> entries;
  EXPECT_TRUE(QKListProcesses(table.Root().c_str(), uid, entries)) << errno;
  return entries;
}

const QKProcessEntry *Find(const std::vector<QKProcessEntry> &entries, pid_t pid) {
  for (const QKProcessEntry &entry : entries) {
    if (entry.pid == pid) return &entry;
  }
  return nullptr;
}

TEST(ProcessTableTest, ReadsPathOrNameOfTheUsersProcessesInPidOrder) {
  const FakeTable table({
      {"300", "1000", "/opt/ostrel/OstrelIPCBroker", ""},
      {"20", "1000", "", "OstrelIPCBroker\n"},          // no exe link: the name
      {"21", "1000", "/usr/bin/tool (deleted)", "tool\n"},  // a replaced file
      {"22", "2000", "/usr/bin/other", ""},             // another user
      {"23", nullptr, "/usr/bin/gone", ""},             // ended while listed
      {"24", "1000", "", ""},                           // neither link nor name
      {"self", "1000", "/usr/bin/self", ""},            // not a process folder
      {"0025", "1000", "/usr/bin/padded", ""},
      {"26x", "1000", "/usr/bin/mixed", ""},
  });
  const std::vector<QKProcessEntry> entries = List(table);
  struct Expected {
    pid_t pid;
    const char *executable;
    bool isPath;
    const char *fileName;
  };
  const Expected expected[] = {
      {20, "OstrelIPCBroker", false, "OstrelIPCBroker"},
      {21, "/usr/bin/tool", true, "tool"},
      {300, "/opt/ostrel/OstrelIPCBroker", true, "OstrelIPCBroker"},
  };
  ASSERT_EQ(entries.size(), sizeof expected / sizeof expected[0]);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(expected[i].pid);
    EXPECT_EQ(entries[i].pid, expected[i].pid);
    EXPECT_EQ(entries[i].executable, expected[i].executable);
    EXPECT_EQ(entries[i].isPath, expected[i].isPath);
    EXPECT_EQ(entries[i].FileName(), expected[i].fileName);
  }
  const std::vector<QKProcessEntry> other = List(table, 2000);
  ASSERT_EQ(other.size(), 1u);
  EXPECT_EQ(other[0].executable, "/usr/bin/other");
}

TEST(ProcessTableTest, StatusWithoutAUserLineLeavesTheProcessOut) {
  TempDir dir("qk-proc");
  ::mkdir((dir / "7").c_str(), 0700);
  std::ofstream(dir / "7/status") << "Name:\tx\nGid:\t1000\t1000\t1000\t1000\n";
  ::symlink("/usr/bin/x", (dir / "7/exe").c_str());
  std::vector<QKProcessEntry> entries{QKProcessEntry()};
  ASSERT_TRUE(QKListProcesses(dir.Path().c_str(), kUser, entries));
  EXPECT_TRUE(entries.empty());
}

TEST(ProcessTableTest, AMissingTableFailsWithTheSystemsError) {
  TempDir dir("qk-proc");
  std::vector<QKProcessEntry> entries;
  errno = 0;
  EXPECT_FALSE(QKListProcesses((dir / "absent").c_str(), kUser, entries));
  EXPECT_EQ(errno, ENOENT);
}

TEST(ProcessTableTest, ListsThisProcessAndAProgramItStartedUnderItsFileName) {
  // A program under the broker's executable name, started from a private
  // folder.
  TempDir dir("qk-proc");
  testsupport::NamedProgram started(dir / "OstrelIPCBroker");
  ASSERT_GT(started.Pid(), 0);
  std::vector<QKProcessEntry> entries;
  const bool listed = QKListUserProcesses(entries);
  const pid_t child = started.Pid();
  started.Stop();
  ASSERT_TRUE(listed);

  const QKProcessEntry *self = Find(entries, ::getpid());
  ASSERT_NE(self, nullptr);
  EXPECT_TRUE(self->isPath);
  char link[4096] = {};
  ASSERT_GT(::readlink("/proc/self/exe", link, sizeof link - 1), 0);
  EXPECT_EQ(self->executable, link);

  const QKProcessEntry *program = Find(entries, child);
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(program->executable, dir / "OstrelIPCBroker");
  EXPECT_EQ(program->FileName(), "OstrelIPCBroker");
}

TEST(ProcessTableTest, LeavesOutAProcessOfAnotherUser) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to make a process of another user";
  ForkedChild other([](int report) {
    const char ok = ::setuid(ForkedChild::kNobody) == 0 ? 'y' : 'n';
    (void)!::write(report, &ok, 1);
  });
  ASSERT_EQ(other.Report(), 'y');
  const pid_t pid = other.Pid();

  std::vector<QKProcessEntry> mine;
  ASSERT_TRUE(QKListUserProcesses(mine));
  EXPECT_EQ(Find(mine, pid), nullptr);
  std::vector<QKProcessEntry> nobody;
  ASSERT_TRUE(QKListProcesses("/proc", ForkedChild::kNobody, nobody));
  EXPECT_NE(Find(nobody, pid), nullptr);
}

}  // namespace
}  // namespace systemtest
}  // namespace qkfoundation
