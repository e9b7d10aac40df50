// Other users of the machine: the folders that hold the control socket and
// the log file must be ones only this user (or root) can change; anything
// else is refused with one line and status 1, and left as it is. Cases that
// need a file of another user chown to nobody and run only as root.

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "BrokerTestSupport.h"

namespace brokertest {
namespace {

constexpr uid_t kOtherUser = 65534;  // nobody

bool IsRoot() {
  return ::geteuid() == 0;
}

// The names in a folder, "." and ".." left out.
std::vector<std::string> Entries(const std::string &folder) {
  std::vector<std::string> names;
  if (DIR *dir = ::opendir(folder.c_str())) {
    while (dirent *entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
  }
  return names;
}

// A folder with exactly `mode`, whatever the umask.
void MakeFolder(const std::string &path, mode_t mode, uid_t owner = ::geteuid()) {
  ASSERT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
  if (owner != ::geteuid()) {
    ASSERT_EQ(::chown(path.c_str(), owner, owner), 0) << path;
  }
}

class OtherUsersTest : public BrokerTest {
 protected:
  void SetUp() override {
    BrokerTest::SetUp();
    ASSERT_EQ(::mkdir(out_.c_str(), 0700), 0);
  }

  // A broker that is expected to stop at once: its exit status, its
  // standard error in `said_`. With --idle it leaves on its own should it
  // listen after all.
  int Run(const std::vector<std::string> &arguments) {
    std::vector<std::string> all = {"--idle", "1"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    BrokerProcess broker(all, {}, out_ + "/stderr");
    const int status = broker.WaitForExit();
    said_ = ReadFile(out_ + "/stderr");
    return status;
  }
  // Where a refused broker's standard error and log go, apart from the
  // folders it is refused for.
  std::string RefusedLog() const { return out_ + "/refused.log"; }
  void ExpectOneLineSaying(const std::string &text) {
    EXPECT_NE(said_.find(text), std::string::npos) << said_;
    EXPECT_EQ(std::count(said_.begin(), said_.end(), '\n'), 1) << said_;
  }

  const std::string out_ = dir_ / "out";
  std::string said_;
};

// The folders between /tmp and the socket.

struct FolderCase {
  const char *name;
  bool needsRoot;
  // Makes the folders in `dir` and returns the one the socket is to go in
  // (relative to `dir`).
  std::function<std::string(const std::string &dir)> make;
  // Where nothing may appear (relative to `dir`): the folder the socket
  // would have gone in, or where a link leads.
  const char *untouched;
  const char *says;
};

void PrintTo(const FolderCase &c, std::ostream *out) {
  *out << c.name;
}

class UnsafeFolderTest : public OtherUsersTest, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(UnsafeFolderTest, IsRefusedWithOneLineAndNothingMade) {
  const FolderCase &c = GetParam();
  if (c.needsRoot && !IsRoot()) GTEST_SKIP() << "making a folder of another user needs root";
  const std::string folder = dir_ / c.make(dir_.Path());
  if (::testing::Test::HasFatalFailure()) return;
  const std::string controlId = ControlIdIn(folder);
  const std::string untouched = dir_ / c.untouched;
  const std::vector<std::string> before = Entries(untouched);
  EXPECT_EQ(Run({"--control-id", controlId, "--log", RefusedLog()}), 1) << said_;
  ExpectOneLineSaying(c.says);
  EXPECT_NE(said_.find(SocketPathOf(controlId)), std::string::npos) << said_;
  EXPECT_EQ(Entries(untouched), before) << "something was made in " << untouched;
  EXPECT_FALSE(Listening(SocketPathOf(controlId)));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, UnsafeFolderTest,
    ::testing::Values(
        FolderCase{"OtherUsersOpenFolder", true,
                   [](const std::string &dir) {
                     MakeFolder(dir + "/shared", 0777, kOtherUser);
                     return "shared";
                   },
                   "shared", "/shared belongs to another user"},
        FolderCase{"OtherUsersLinkToAFolderElsewhere", true,
                   [](const std::string &dir) {
                     MakeFolder(dir + "/elsewhere", 0700);
                     EXPECT_EQ(::symlink((dir + "/elsewhere").c_str(), (dir + "/link").c_str()), 0);
                     EXPECT_EQ(::lchown((dir + "/link").c_str(), kOtherUser, kOtherUser), 0);
                     return "link";
                   },
                   "elsewhere", "/link is a symbolic link"},
        FolderCase{"OwnLinkToAFolder", false,
                   [](const std::string &dir) {
                     MakeFolder(dir + "/elsewhere", 0700);
                     EXPECT_EQ(::symlink("elsewhere", (dir + "/link").c_str()), 0);
                     return "link";
                   },
                   "elsewhere", "/link is a symbolic link"},
        FolderCase{"OwnGroupWritableFolder", false,
                   [](const std::string &dir) {
                     MakeFolder(dir + "/group", 0770);
                     return "group";
                   },
                   "group", "/group is writable by other users"},
        // Sticky is fine for /tmp itself only: below it, others could still
        // add a name of their own in place of a missing one.
        FolderCase{"OwnStickyOpenFolder", false,
                   [](const std::string &dir) {
                     MakeFolder(dir + "/sticky", 01777);
                     return "sticky";
                   },
                   "sticky", "/sticky is writable by other users"},
        FolderCase{"OtherUsersFolderDeeperDown", true,
                   [](const std::string &dir) {
                     MakeFolder(dir + "/a", 0700);
                     MakeFolder(dir + "/a/b", 0755, kOtherUser);
                     MakeFolder(dir + "/a/b/c", 0700);
                     return "a/b/c";
                   },
                   "a/b/c", "/a/b belongs to another user"},
        FolderCase{"FileInsteadOfAFolder", false,
                   [](const std::string &dir) {
                     std::ofstream(dir + "/file") << "a file\n";
                     return "file";
                   },
                   "", "/file is not a folder"},
        FolderCase{"MissingFolder", false, [](const std::string &) { return "missing"; }, "",
                   "/missing does not exist"}),
    [](const ::testing::TestParamInfo<FolderCase> &info) { return info.param.name; });

// Without a log file, standard error is the log: the refusal is still one
// line there.
TEST_F(OtherUsersTest, MissingFolderIsNotMadeAndStandardErrorHearsOnce) {
  EXPECT_EQ(Run({"--control-id", ControlIdIn(dir_ / "missing")}), 1);
  ExpectOneLineSaying("/missing does not exist");
  EXPECT_FALSE(Exists(dir_ / "missing"));
}

TEST_F(OtherUsersTest, BrokerListensInNestedFoldersOfItsOwn) {
  ::mkdir((dir_ / "a").c_str(), 0700);
  ::mkdir((dir_ / "a/b").c_str(), 0755);
  const std::string controlId = ControlIdIn(dir_ / "a/b");
  const std::string path = SocketPathOf(controlId);
  BrokerProcess broker({"--control-id", controlId, "--log", LogPath()}, {}, dir_ / "stderr2");
  EXPECT_TRUE(Eventually([&] { return Listening(path) || !broker.Running(); }))
      << ReadFile(dir_ / "stderr2") << Log();
  EXPECT_TRUE(Listening(path)) << ReadFile(dir_ / "stderr2") << Log();
  EXPECT_EQ(broker.Terminate(), 0);
}

// The log file.

struct LogCase {
  const char *name;
  bool needsRoot;
  // Makes what stands at the log's path, `log`, in `dir`.
  std::function<void(const std::string &log, const std::string &dir)> make;
  const char *says;
};

void PrintTo(const LogCase &c, std::ostream *out) {
  *out << c.name;
}

class UnsafeLogTest : public OtherUsersTest, public ::testing::WithParamInterface<LogCase> {};

TEST_P(UnsafeLogTest, IsRefusedWithOneLineAndLeftAsItIs) {
  const LogCase &c = GetParam();
  if (c.needsRoot && !IsRoot()) GTEST_SKIP() << "making a file of another user needs root";
  const std::string log = dir_ / "broker.log";
  const std::string target = dir_ / "target";
  std::ofstream(target) << "kept as it is\n";
  c.make(log, dir_.Path());
  if (::testing::Test::HasFatalFailure()) return;
  struct stat before = {};
  ASSERT_EQ(::lstat(log.c_str(), &before), 0);
  EXPECT_EQ(Run({"--control-id", controlId_, "--log", log}), 1) << said_;
  ExpectOneLineSaying("cannot log to " + log + ": " + c.says);
  EXPECT_FALSE(Exists(path_)) << "the broker listened";
  EXPECT_EQ(ReadFile(target), "kept as it is\n");
  EXPECT_FALSE(Exists(dir_ / "nowhere")) << "made where a link leads";
  struct stat after = {};
  ASSERT_EQ(::lstat(log.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_size, before.st_size);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, UnsafeLogTest,
    ::testing::Values(LogCase{"OwnLinkToAFile", false,
                              [](const std::string &log, const std::string &dir) {
                                ASSERT_EQ(::symlink((dir + "/target").c_str(), log.c_str()), 0);
                              },
                              "it is a symbolic link"},
                      LogCase{"OtherUsersLinkToAFile", true,
                              [](const std::string &log, const std::string &dir) {
                                ASSERT_EQ(::symlink((dir + "/target").c_str(), log.c_str()), 0);
                                ASSERT_EQ(::lchown(log.c_str(), kOtherUser, kOtherUser), 0);
                              },
                              "it is a symbolic link"},
                      LogCase{"LinkToNothing", false,
                              [](const std::string &log, const std::string &dir) {
                                ASSERT_EQ(::symlink((dir + "/nowhere").c_str(), log.c_str()), 0);
                              },
                              "it is a symbolic link"},
                      LogCase{"Fifo", false,
                              [](const std::string &log, const std::string &) {
                                ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
                              },
                              "it is not a regular file"},
                      LogCase{"Folder", false,
                              [](const std::string &log, const std::string &) {
                                ASSERT_EQ(::mkdir(log.c_str(), 0700), 0);
                              },
                              "it is not a regular file"},
                      LogCase{"OtherUsersFile", true,
                              [](const std::string &log, const std::string &) {
                                std::ofstream(log) << "theirs\n";
                                ASSERT_EQ(::chown(log.c_str(), kOtherUser, kOtherUser), 0);
                              },
                              "it belongs to another user"},
                      // Another user may hard-link a file of ours to the log's name.
                      LogCase{"HardLinkToAnotherFileOfOurs", false,
                              [](const std::string &log, const std::string &dir) {
                                ASSERT_EQ(::link((dir + "/target").c_str(), log.c_str()), 0);
                              },
                              "it has other names"}),
    [](const ::testing::TestParamInfo<LogCase> &info) { return info.param.name; });

TEST_F(OtherUsersTest, NewLogIsForItsUserOnlyWhateverTheUmask) {
  const mode_t umask = ::umask(0);
  StartBroker();
  ::umask(umask);
  struct stat status = {};
  ASSERT_EQ(::stat(LogPath().c_str(), &status), 0);
  EXPECT_TRUE(S_ISREG(status.st_mode));
  EXPECT_EQ(status.st_mode & 07777, 0600u);
}

TEST_F(OtherUsersTest, LogToTheNullDeviceIsTaken) {
  BrokerProcess broker({"--control-id", controlId_, "--log", "/dev/null"}, {}, dir_ / "stderr2");
  EXPECT_TRUE(Eventually([&] { return Listening(path_) || !broker.Running(); }));
  EXPECT_TRUE(Listening(path_)) << ReadFile(dir_ / "stderr2");
  EXPECT_EQ(broker.Terminate(), 0);
}

}  // namespace
}  // namespace brokertest
