// What a thread object tells about its OS thread: names, priorities, stack
// size, and sleeping.
#include <gtest/gtest.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <thread>

#include "ThreadTestSupport.h"
#include "__linux__/QKThreadName.h"
#include "base/QKExceptions.h"
#include "data/QKStringLiteral.h"
#include "system/QKSysError.h"
#include "thread/IQKThread.h"

namespace qkfoundation {
namespace threadtest {
namespace {

using base::QKIllegalArgument;
using base::QKRef;
using thread::IQKRunnable;
using thread::IQKThread;

using ThreadPropertiesTest = ThreadTest;

std::string OSName() {
  char name[64] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

struct NameCase {
  const char *given;
  const char *kept;
};

// At most 15 bytes, never half a character.
TEST_F(ThreadPropertiesTest, OSThreadNameIsCutAtACharacterBoundary) {
  const NameCase cases[] = {
      {"KestroMsgRecv", "KestroMsgRecv"},
      {"exactly15bytes!", "exactly15bytes!"},
      {"sixteen-bytes-xy", "sixteen-bytes-x"},
      {"abcdefghijklmn\xC3\xA9", "abcdefghijklmn"},        // é would end at byte 16
      {"abcdefghijklm\xC3\xA9", "abcdefghijklm\xC3\xA9"},  // é ends at byte 15
      {"abcdefghijklm\xE2\x82\xAC", "abcdefghijklm"},      // € spans bytes 14 to 16
      {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80",
       "\xF0\x9F\x98\x80"
       "\xF0\x9F\x98\x80"
       "\xF0\x9F\x98\x80"},
  };
  for (const NameCase &c : cases) {
    std::string seen;
    QKRef<IQKRunnable> runnable = MakeRunnable([&] { seen = OSName(); });
    QKRef<IQKThread> thread(
        IQKThread::Spawn(runnable, data::IQKString::UTF8String(c.given), 0, false));
    thread->JoinUntilThreadTerminates();
    EXPECT_EQ(seen, c.kept) << c.given;
    EXPECT_EQ(posix::QKThreadNameLength(c.given), static_cast<int>(std::string(c.kept).size()));
  }
}

// SCHED_OTHER has a single priority: the fraction is 0.0 and both ends of
// the range set it.
TEST_F(ThreadPropertiesTest, PriorityOfTheDefaultPolicy) {
  Event release;
  QKRef<IQKRunnable> runnable = MakeRunnable([&] { release.Wait(); });
  QKRef<IQKThread> thread(IQKThread::Spawn(runnable, QK_LITERAL("Prioritised"), 0, false));
  EXPECT_EQ(thread->Priority(), 0.0);
  thread->SetPriority(0.0);
  thread->SetPriority(1.0);
  EXPECT_EQ(thread->Priority(), 0.0);
  EXPECT_EQ(IQKThread::Self()->Priority(), 0.0);
  release.Set();
  thread->JoinUntilThreadTerminates();
  // The handle of a reclaimed thread names nothing: refused, not used.
  EXPECT_THROW(thread->Priority(), system::QKSysError);
  EXPECT_THROW(thread->SetPriority(0.5), system::QKSysError);
}

TEST_F(ThreadPropertiesTest, PriorityOutsideTheRangeIsRefused) {
  const std::pair<double, const char *> cases[] = {
      {-0.1, "Bad priority: -0.100000"},
      {1.1, "Bad priority: 1.100000"},
      {std::nan(""), "Bad priority: nan"},
      {-std::numeric_limits<double>::infinity(), "Bad priority: -inf"},
  };
  IQKThread *self = IQKThread::Self();
  for (const auto &c : cases) {
    try {
      self->SetPriority(c.first);
      ADD_FAILURE() << "no exception for " << c.second;
    } catch (QKIllegalArgument &e) {
      EXPECT_EQ(Text(e.What()), c.second);
    }
  }
}

// A small stack is raised to one the system can run.
TEST_F(ThreadPropertiesTest, SmallStackIsRaised) {
  const std::size_t floor = std::max<std::size_t>(8192, PTHREAD_STACK_MIN);
  const unsigned int requests[] = {1, 4096, 8192};
  for (unsigned int request : requests) {
    std::size_t size = 0;
    QKRef<IQKRunnable> runnable = MakeRunnable([&] {
      pthread_attr_t attr;
      if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
      pthread_attr_getstacksize(&attr, &size);
      pthread_attr_destroy(&attr);
    });
    QKRef<IQKThread> thread(IQKThread::Spawn(runnable, QK_LITERAL("Small"), request, false));
    thread->JoinUntilThreadTerminates();
    EXPECT_GE(size, floor) << request;
  }
}

// A signal during the sleep does not shorten it.
TEST_F(ThreadPropertiesTest, SleepResumesAfterASignal) {
  struct sigaction quiet = {};
  quiet.sa_handler = [](int) {};
  sigemptyset(&quiet.sa_mask);
  quiet.sa_flags = 0;  // no SA_RESTART: nanosleep sees EINTR
  struct sigaction previous = {};
  ASSERT_EQ(sigaction(SIGUSR2, &quiet, &previous), 0);

  std::atomic<bool> started{false};
  std::chrono::duration<double> slept{};
  std::thread sleeper([&] {
    started = true;
    const auto start = std::chrono::steady_clock::now();
    IQKThread::Sleep(0.5);
    slept = std::chrono::steady_clock::now() - start;
  });
  while (!started) std::this_thread::yield();
  for (int i = 0; i < 3; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pthread_kill(sleeper.native_handle(), SIGUSR2);
  }
  sleeper.join();
  sigaction(SIGUSR2, &previous, nullptr);
  EXPECT_GE(slept.count(), 0.49);  // an interrupted sleep would end after 0.05 s
}

TEST_F(ThreadPropertiesTest, SleepOfNothingOrLessReturns) {
  IQKThread::Sleep(0.0);
  IQKThread::Sleep(-1.0);
  IQKThread::Sleep(std::nan(""));
}

}  // namespace
}  // namespace threadtest
}  // namespace qkfoundation
