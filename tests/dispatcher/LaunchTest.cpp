// The library starts the broker itself: nothing answers at the control
// endpoint, so the first long poll launches the broker that the user's
// preference names (a test program, on the test's own control endpoint and
// configuration folder), which binds late; the poll reaches it and its event
// comes back.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "ConnectionTestSupport.h"

namespace dispatchertest {
namespace {

const char kTestBroker[] = KESTRO_DISPATCHER_TEST_BROKER;

using LaunchTest = ConnectionTest;

TEST_F(LaunchTest, FirstPollLaunchesThePreferredBrokerAndReachesIt) {
  // Only the preference leads to the broker.
  ::unlink(SharedSupportBroker().c_str());
  const std::string broker = dir_ / "bin/OstrelIPCBroker";
  MakeParents(broker);
  {
    std::ifstream in(kTestBroker, std::ios::binary);
    std::ofstream out(broker, std::ios::binary);
    out << in.rdbuf();
  }
  ASSERT_EQ(::chmod(broker.c_str(), 0700), 0);
  PreferBroker(broker);
  WriteFile(dir_ / "socket", ControlPath() + "\n");
  WriteFile(dir_ / "test-pid", std::to_string(::getpid()) + "\n");
  ::setenv(XWServiceManager::kLaunchParamVariable, dir_.Path().c_str(), 1);

  Register();
  const bool arrived = listener_.WaitForEvents(1);
  pid_t pid = 0;
  std::ifstream(dir_ / "pid") >> pid;
  Disconnect();
  if (pid > 0) {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
  }
  ASSERT_TRUE(arrived);
  const EventData event = listener_.Events()[0];
  EXPECT_EQ(event.type, "kestro.test.Hello");
  EXPECT_EQ(event.appId, "broker.app");
  EXPECT_EQ(event.appVersion, "9.9");
  EXPECT_EQ(event.message, "hello");
  // Launched once, with the one argument.
  std::ifstream launched(dir_ / "launched");
  std::string count, argument;
  std::getline(launched, count);
  std::getline(launched, argument);
  EXPECT_EQ(count, "1");
  EXPECT_EQ(argument, dir_.Path());
  EXPECT_TRUE(timing_.BackOffs().empty());
}

}  // namespace
}  // namespace dispatchertest
