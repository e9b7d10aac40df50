// Starting and stopping: one broker per control pipe, a stale socket
// replaced, anything else at the path refused and left alone, the idle exit
// and the signals, which remove the socket and end pending polls.

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "BrokerTestSupport.h"
#include "NetTestSupport.h"

namespace brokertest {
namespace {

// These tests run real broker processes on the socket at path_ and judge them by exit status, log,
// standard error and what is left at that path. The fixture's broker_ is the one that serves,
// while SecondBroker runs another on the same control identifier until it exits. The expected
// statuses are 0 for a normal end or for giving way to a running broker, 1 for a path held by
// something else, and 2 for bad options or values. Brokers that are meant to fail write to
// stderr2, which Stderr reads after they have ended.
class LifecycleTest : public BrokerTest {
 protected:
  std::string Stderr() { return ReadFile(dir_ / "stderr2"); }
  // A second broker on the same control identifier; its exit status.
  int SecondBroker(const std::vector<std::string> &arguments = {}) {
    // The second broker gets a log of its own, so LogPath() still shows only what the first one
    // wrote.
    std::vector<std::string> all = {"--control-id", controlId_, "--log", dir_ / "second.log"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    BrokerProcess second(all, {}, dir_ / "stderr2");
    return second.WaitForExit();
  }
};

TEST_F(LifecycleTest, SecondBrokerOnTheSamePipeExitsAtOnceAndTheFirstServesOn) {
  StartBroker();
  EXPECT_EQ(SecondBroker(), 0);
  EXPECT_NE(ReadFile(dir_ / "second.log").find("another broker answers"), std::string::npos);
  TestHost &host = Host("com.example.Editor");
  host.Join();
  EXPECT_FALSE(host.EndPointId().empty()) << Log();
}

TEST_F(LifecycleTest, StaleSocketIsReplaced) {
  // A socket file that nobody listens on, as a broker that died leaves it.
  {
    nettest::RawLocalSocket stale(path_, -1);
    ASSERT_TRUE(stale.Ok());
  }
  // Confirms the starting point: if something listened here, the broker would give way as in the
  // test above and replace nothing.
  ASSERT_FALSE(Listening(path_));
  StartBroker();
  EXPECT_TRUE(Listening(path_));
  EXPECT_NE(ReadFile(LogPath()).find("Removed the stale socket"), std::string::npos) << Log();
}

struct NotASocket {
  const char *name;
  // Puts the object at `path`; `dir` is room for anything else it needs, such as the target of a
  // link.
  std::function<void(const std::string &path, const std::string &dir)> make;
};

// GoogleTest finds this by argument lookup and prints the name, where it would otherwise dump the
// bytes of the struct.
void PrintTo(const NotASocket &c, std::ostream *out) {
  *out << c.name;
}

class NotASocketTest : public LifecycleTest, public ::testing::WithParamInterface<NotASocket> {};

TEST_P(NotASocketTest, IsRefusedAndLeftAsItIs) {
  GetParam().make(path_, dir_.Path());
  // lstat looks at the entry itself. With stat, the symbolic link case would compare the target
  // and miss a replaced link.
  struct stat before = {};
  ASSERT_EQ(::lstat(path_.c_str(), &before), 0);
  EXPECT_EQ(SecondBroker(), 1);
  const std::string said = Stderr();
  EXPECT_NE(said.find("is not a socket"), std::string::npos) << said;
  // One newline in all means the refusal is a single line.
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  struct stat after = {};
  ASSERT_EQ(::lstat(path_.c_str(), &after), 0) << "removed";
  // An unchanged inode and mode show that the entry was not removed and made anew, which a mere
  // existence check would miss.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode, before.st_mode);
  // unlink does not remove a directory, so the folder needs rmdir. For the link, unlink takes away
  // the link and not its target.
  if (S_ISDIR(after.st_mode)) {
    ::rmdir(path_.c_str());
  } else {
    ::unlink(path_.c_str());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, NotASocketTest,
    ::testing::Values(NotASocket{"PlainFile",
                                 [](const std::string &path, const std::string &) {
                                   std::ofstream(path) << "not a socket\n";
                                 }},
                      NotASocket{"Folder",
                                 [](const std::string &path, const std::string &) {
                                   // A failed ASSERT leaves only this lambda, not the test; the
                                   // lstat check that follows the call then stops it.
                                   ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
                                 }},
                      NotASocket{"SymbolicLink",
                                 [](const std::string &path, const std::string &dir) {
                                   std::ofstream(dir + "/target") << "elsewhere\n";
                                   ASSERT_EQ(::symlink((dir + "/target").c_str(), path.c_str()), 0);
                                 }}),
    [](const ::testing::TestParamInfo<NotASocket> &info) { return info.param.name; });

TEST_F(LifecycleTest, IdleBrokerExitsAndRemovesItsSocket) {
  StartBroker({"--idle", "0.3"});
  EXPECT_EQ(broker_->WaitForExit(), 0) << Log();
  EXPECT_FALSE(Exists(path_));
  EXPECT_NE(ReadFile(LogPath()).find("Stopping: idle"), std::string::npos) << Log();
}

// Started by a host's library, the broker must not keep the host's pipes
// open: a parent reading the host's output would wait for it too.
TEST_F(LifecycleTest, ServingBrokerLetsGoOfTheStandardStreamsItWasGiven) {
  int output[2];
  // O_CLOEXEC keeps these two descriptors themselves from surviving exec. A stray copy of the
  // write end in the broker would hold the pipe open and hide the end of the stream.
  ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
  StartBroker({}, {}, output[1]);
  ::close(output[1]);
  // The end of the stream comes while the broker serves on.
  pollfd readable{output[0], POLLIN, 0};
  ASSERT_EQ(::poll(&readable, 1, 30000), 1) << "the broker keeps its standard output";
  char byte = 0;
  // A read of 0 bytes is the end of the stream; poll alone would also return for output that had
  // been written.
  EXPECT_EQ(::read(output[0], &byte, 1), 0);
  ::close(output[0]);
  EXPECT_TRUE(broker_->Running());
  const std::string fds = "/proc/" + std::to_string(broker_->Pid()) + "/fd/";
  auto target = [&](int fd) {
    char link[4096] = {};
    // readlink does not terminate the text, so the string is built from the returned length.
    // Failure gives an empty string, which matches none of the expected targets.
    const ssize_t size = ::readlink((fds + std::to_string(fd)).c_str(), link, sizeof link - 1);
    return size > 0 ? std::string(link, static_cast<std::size_t>(size)) : std::string();
  };
  EXPECT_EQ(target(0), "/dev/null");
  EXPECT_EQ(target(1), "/dev/null");
  EXPECT_EQ(target(2), LogPath());
}

TEST_F(LifecycleTest, ConnectionKeepsTheBrokerFromIdling) {
  StartBroker({"--idle", "0.3", "--grace", "0"});
  {
    TestHost &host = Host("com.example.Editor");
    host.Join();
    // While the host is there, three idle periods pass without an exit.
    EXPECT_EQ(host.Dispatch("kestro.GetEndPoints", "").status, 0);
    // The wait of 1.0 s covers three idle periods of 0.3 s; -1 means the broker had not exited by
    // then.
    EXPECT_EQ(broker_->WaitForExit(1.0), -1);
    host.Close();
  }
  EXPECT_EQ(broker_->WaitForExit(), 0) << Log();
}

TEST_F(LifecycleTest, TerminationSignalsEndPendingPollsAndRemoveTheSocket) {
  for (int signal : {SIGTERM, SIGINT}) {
    StartBroker();
    TestHost host(path_, "session-s", "com.example.Editor");
    host.Join();
    std::future<PollReply> held = host.PollLater();
    ::kill(broker_->Pid(), signal);
    EXPECT_EQ(broker_->WaitForExit(), 0) << Log();
    // Waiting with a limit first makes a poll that never ends a test failure, where get() alone
    // would block.
    ASSERT_EQ(held.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_FALSE(held.get().ok) << "the poll was answered";
    EXPECT_FALSE(Exists(path_));
    // Drops the ended broker so that the second round starts a fresh one for SIGINT.
    broker_.reset();
  }
}

struct BadUsage {
  std::vector<std::string> arguments;
  std::vector<std::string> environment;
  const char *says;
};

TEST_F(LifecycleTest, BadOptionsAndValuesExitWithTwoAndOneLine) {
  const std::string missing = dir_ / "missing.xml";
  const BadUsage cases[] = {
      {{"--idle"}, {}, "option --idle needs a value"},
      {{"--idle", "soon"}, {}, "bad value for --idle: 'soon'"},
      {{"--hold", "0"}, {}, "bad value for --hold: '0'"},
      {{"--grace=-1"}, {}, "bad value for --grace: '-1'"},
      {{"--control-id", "../../etc/x"}, {}, "bad value for --control-id"},
      {{}, {"KESTRO_BROKER_IDLE=never"}, "bad value for KESTRO_BROKER_IDLE: 'never'"},
      {{"--apps", missing}, {}, "cannot read application table"},
      {{"--control-id", std::string(120, 'x')}, {}, "is longer than 103 bytes"},
  };
  for (const BadUsage &c : cases) {
    // The case's arguments come after the valid control identifier, so two cases give --control-id
    // twice. The later value counts: the 120 characters are reported as too long despite the good
    // one before them.
    std::vector<std::string> arguments = {"--control-id", controlId_};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    BrokerProcess broker(arguments, c.environment, dir_ / "stderr2");
    EXPECT_EQ(broker.WaitForExit(), 2) << c.says;
    const std::string said = Stderr();
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_FALSE(Exists(path_)) << c.says;
  }
}

TEST_F(LifecycleTest, SettingsComeFromTheEnvironmentAndTheLaunchArgumentIsIgnored) {
  // As the library starts it: one argument, the settings of the test in the
  // environment it inherits.
  broker_ = std::make_unique<BrokerProcess>(
      std::vector<std::string>{"-launchedbykestro /opt/example/bin/editor"},
      std::vector<std::string>{"KESTRO_BROKER_CONTROL_ID=" + controlId_,
                               "KESTRO_BROKER_LOG=" + LogPath(), "KESTRO_BROKER_IDLE=0.3"},
      dir_ / "stderr");
  EXPECT_EQ(broker_->WaitForExit(), 0) << ReadFile(dir_ / "stderr");
  const std::string log = ReadFile(LogPath());
  EXPECT_NE(log.find("listening on " + path_), std::string::npos) << log;
  EXPECT_NE(log.find("Ignored argument: -launchedbykestro /opt/example/bin/editor"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Stopping: idle"), std::string::npos) << log;
}

TEST_F(LifecycleTest, SocketIsForItsOwnUserOnly) {
  StartBroker();
  struct stat status = {};
  ASSERT_EQ(::stat(path_.c_str(), &status), 0);
  EXPECT_TRUE(S_ISSOCK(status.st_mode));
  // The mask leaves the permission bits alone, without the file type: read and write for the
  // owner, nothing for group and others.
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace brokertest
