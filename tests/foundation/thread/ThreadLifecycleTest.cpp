// Spawned and adopted threads: starting, ending, joining and ownership.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ThreadTestSupport.h"
#include "base/IQKAutoReleasePool.h"
#include "base/QKExceptions.h"
#include "data/IQKMutableMap.h"
#include "data/QKStringLiteral.h"
#include "thread/IQKThread.h"

namespace qkfoundation {
namespace threadtest {
namespace {

using base::IQKAutoReleasePool;
using base::QKNullPtr;
using base::QKRef;
using thread::IQKRunnable;
using thread::IQKThread;
using util::IQKLog;

using ThreadLifecycleTest = ThreadTest;

TEST_F(ThreadLifecycleTest, NullArgumentsStartNothing) {
  std::atomic<int> runs{0};
  QKRef<IQKRunnable> runnable = MakeRunnable([&] { ++runs; });
  EXPECT_THROW(IQKThread::Spawn(runnable, nullptr, 0, false), QKNullPtr);
  EXPECT_THROW(IQKThread::Spawn(nullptr, QK_LITERAL("named"), 0, false), QKNullPtr);
  EXPECT_THROW(IQKThread::Spawn(nullptr), QKNullPtr);
  EXPECT_EQ(IQKType::RetainCount(runnable), 1);
  EXPECT_EQ(runs.load(), 0);
}

// The spawned thread sees its own object through Self, with its runnable,
// and the caller's object answers for the thread.
TEST_F(ThreadLifecycleTest, SpawnedThreadRunsItsRunnable) {
  IQKThread *seen = nullptr;
  IQKRunnable *seenRunnable = nullptr;
  bool wasAlive = false;
  QKRef<IQKRunnable> runnable = MakeRunnable([&] {
    seen = IQKThread::Self();
    seenRunnable = seen->Runnable();
    wasAlive = seen->IsAlive();
  });
  QKRef<IQKThread> thread(IQKThread::Spawn(runnable, QK_LITERAL("Worker"), 0, false));
  EXPECT_EQ(Text(thread->Name()), "Worker");
  thread->JoinUntilThreadTerminates();
  EXPECT_EQ(seen, thread.Get());
  EXPECT_EQ(seenRunnable, runnable.Get());
  EXPECT_TRUE(wasAlive);
  EXPECT_FALSE(thread->IsAlive());
  EXPECT_EQ(thread->Runnable(), runnable.Get());
  EXPECT_TRUE(Log().Lines().empty());
}

struct ThrowCase {
  const char *name;
  std::function<void()> body;
  std::vector<std::string> patterns;  // one per ERROR line, in order
};

// Cases print as their names.
void PrintTo(const ThrowCase &c, std::ostream *out) {
  *out << c.name;
}

class ThrowingRunnableTest : public ThreadTest, public ::testing::WithParamInterface<ThrowCase> {};

// The work's exception is logged and the thread ends normally: every
// joiner returns.
TEST_P(ThrowingRunnableTest, LogsAndJoinersReturn) {
  const ThrowCase &c = GetParam();
  QKRef<IQKRunnable> runnable = MakeRunnable(c.body);
  QKRef<IQKThread> thread(IQKThread::Spawn(runnable, QK_LITERAL("Thrower"), 0, false));
  std::thread waiter([&] { thread->Join(); });
  std::thread timedWaiter([&] { thread->Join(600.0); });
  thread->JoinUntilThreadTerminates();
  waiter.join();
  timedWaiter.join();
  EXPECT_FALSE(thread->IsAlive());

  const std::vector<RecordingLog::Line> lines = Log().Lines();
  ASSERT_EQ(lines.size(), c.patterns.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].level, IQKLog::ERROR);
    EXPECT_TRUE(std::regex_match(lines[i].text, std::regex(c.patterns[i])))
        << lines[i].text << "\n  against " << c.patterns[i];
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ThrowingRunnableTest,
    ::testing::Values(ThrowCase{"FoundationException",
                                [] { base::QKIllegalState::Throw("boom %d", 7); },
                                {"IQKException in thread \"Thrower\"",
                                 "qkfoundation::base::QKIllegalState: boom 7\nTrace: [^]*"}},
                      ThrowCase{"StandardException",
                                [] { throw std::runtime_error("bad thing"); },
                                {"std::exception in thread \"Thrower\": bad thing"}}),
    [](const ::testing::TestParamInfo<ThrowCase> &info) { return info.param.name; });

// pthread_exit unwinds through the thread body: not an exception to log,
// and the thread still ends properly.
TEST_F(ThreadLifecycleTest, PthreadExitIsNotLoggedAndJoinersReturn) {
  bool after = false;
  QKRef<IQKRunnable> runnable = MakeRunnable([&] {
    pthread_exit(nullptr);
    after = true;
  });
  QKRef<IQKThread> thread(IQKThread::Spawn(runnable, QK_LITERAL("Exiting"), 0, false));
  thread->Join();
  thread->JoinUntilThreadTerminates();
  EXPECT_FALSE(after);
  EXPECT_FALSE(thread->IsAlive());
  EXPECT_TRUE(Log().Lines().empty());
}

TEST_F(ThreadLifecycleTest, UnknownExceptionEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  util::QKLog::SetDefault(IQKLog::StdErrLog());
  EXPECT_DEATH(
      {
        QKRef<IQKRunnable> runnable = MakeRunnable([] { throw 42; });
        QKRef<IQKThread> thread(IQKThread::Spawn(runnable, QK_LITERAL("Doomed"), 0, false));
        thread->JoinUntilThreadTerminates();
      },
      "FATAL Unknown uncaught exception in thread \"Doomed\"");
}

// A thread waiting on its own end would wait for ever: the self-joins
// return at once.
TEST_F(ThreadLifecycleTest, SelfJoinReturnsAtOnce) {
  std::atomic<int> returned{0};
  QKRef<IQKRunnable> runnable = MakeRunnable([&] {
    IQKThread *self = IQKThread::Self();
    self->Join();
    ++returned;
    self->JoinUntilThreadTerminates();
    ++returned;
    EXPECT_TRUE(self->IsAlive());
  });
  QKRef<IQKThread> thread(IQKThread::Spawn(runnable, QK_LITERAL("SelfJoin"), 0, false));
  thread->JoinUntilThreadTerminates();
  EXPECT_EQ(returned.load(), 2);
}

// The caller gives up the runnable and the thread object while the work
// still runs: the runnable lives until the thread has ended (its pool
// drained, on that thread) and goes once.
TEST_F(ThreadLifecycleTest, CallerDroppingItsReferenceEarly) {
  auto release = std::make_shared<Event>();
  auto destroyed = std::make_shared<Event>();
  auto order = std::make_shared<std::vector<std::string>>();
  auto orderMutex = std::make_shared<std::mutex>();
  auto destructions = std::make_shared<std::atomic<int>>(0);
  auto destroyedOnCaller = std::make_shared<std::atomic<bool>>(false);
  const pthread_t caller = pthread_self();
  auto note = [order, orderMutex](const char *what) {
    std::lock_guard<std::mutex> lock(*orderMutex);
    order->push_back(what);
  };
  {
    IQKAutoReleasePool *pool = IQKAutoReleasePool::Create();
    IQKRunnable *runnable = new FunctionRunnable(
        [release, note] {
          // Goes when the thread's own pool is drained.
          IQKType::AutoRelease(new FunctionRunnable([] {}, [note] { note("pool drained"); }));
          release->Wait();
          note("run returned");
        },
        [destroyed, destructions, destroyedOnCaller, caller, note] {
          note("runnable destroyed");
          *destroyedOnCaller = pthread_equal(pthread_self(), caller) != 0;
          ++*destructions;
          destroyed->Set();
        });
    IQKThread::Spawn(runnable, QK_LITERAL("Orphan"), 0, false);
    runnable->Release();
    pool->Dispose();  // the caller's reference to the thread object
  }
  EXPECT_FALSE(destroyed->IsSet());
  release->Set();
  ASSERT_TRUE(destroyed->Wait());
  std::lock_guard<std::mutex> lock(*orderMutex);
  EXPECT_EQ(*order,
            (std::vector<std::string>{"run returned", "pool drained", "runnable destroyed"}));
  EXPECT_EQ(destructions->load(), 1);
  EXPECT_FALSE(destroyedOnCaller->load());
}

// Joining more than once, from several threads at once, reclaims the OS
// thread once; the other joins only wait.
TEST_F(ThreadLifecycleTest, JoinUntilThreadTerminatesJoinsOnce) {
  Event release;
  QKRef<IQKRunnable> runnable = MakeRunnable([&] { release.Wait(); });
  QKRef<IQKThread> thread(IQKThread::Spawn(runnable, QK_LITERAL("JoinedOnce"), 0, false));
  std::vector<std::thread> joiners;
  for (int i = 0; i < 4; ++i) joiners.emplace_back([&] { thread->JoinUntilThreadTerminates(); });
  release.Set();
  for (std::thread &joiner : joiners) joiner.join();
  thread->JoinUntilThreadTerminates();
  thread->Join();
  thread->Join(0.0);
  EXPECT_FALSE(thread->IsAlive());
}

// A detached thread and an adopted one are never joined by the library.
TEST_F(ThreadLifecycleTest, JoinUntilThreadTerminatesLeavesDetachedAndAdoptedThreads) {
  QKRef<IQKRunnable> runnable = MakeRunnable([] {});
  QKRef<IQKThread> detached(IQKThread::Spawn(runnable, QK_LITERAL("Loose"), 0, true));
  detached->JoinUntilThreadTerminates();
  EXPECT_FALSE(detached->IsAlive());

  QKRef<IQKThread> adopted;
  std::thread host([&] { adopted = IQKThread::Self(); });
  host.join();  // the host thread's own join; the library must not join again
  adopted->JoinUntilThreadTerminates();
  EXPECT_FALSE(adopted->IsAlive());
}

TEST_F(ThreadLifecycleTest, ShortSpawnIsDetachedWithAGeneratedName) {
  Event ran;
  QKRef<IQKRunnable> runnable = MakeRunnable([&] { ran.Set(); });
  QKRef<IQKThread> thread(IQKThread::Spawn(runnable));
  EXPECT_TRUE(std::regex_match(Text(thread->Name()), std::regex("QKThread-[1-9][0-9]*")));
  EXPECT_TRUE(ran.Wait());
  thread->Join();
  EXPECT_FALSE(thread->IsAlive());
}

TEST_F(ThreadLifecycleTest, TimedJoinOfARunningThreadReturnsWithItAlive) {
  Event release;
  QKRef<IQKRunnable> runnable = MakeRunnable([&] { release.Wait(); });
  QKRef<IQKThread> thread(IQKThread::Spawn(runnable, QK_LITERAL("Busy"), 0, false));
  thread->Join(0.05);
  EXPECT_TRUE(thread->IsAlive());
  release.Set();
  thread->JoinUntilThreadTerminates();
}

// The main thread and other host threads get an object on first asking,
// the same one afterwards, and lose it when they end.
TEST_F(ThreadLifecycleTest, SelfAdoptsHostThreads) {
  IQKThread *main = IQKThread::Self();
  EXPECT_EQ(main, IQKThread::Self());
  EXPECT_TRUE(IQKThread::IsMain());
  EXPECT_EQ(Text(main->Name()), "Main");
  EXPECT_EQ(main->Runnable(), nullptr);
  EXPECT_TRUE(main->IsAlive());

  std::vector<int> numbers;
  for (int i = 0; i < 2; ++i) {
    QKRef<IQKThread> kept;
    std::string name;
    bool same = false, isMain = true;
    std::thread host([&] {
      IQKAutoReleasePool *pool = IQKAutoReleasePool::Create();
      IQKThread *self = IQKThread::Self();
      same = self == IQKThread::Self();
      isMain = IQKThread::IsMain();
      name = Text(self->Name());
      kept = self;
      pool->Dispose();
    });
    host.join();
    EXPECT_TRUE(same);
    EXPECT_FALSE(isMain);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(name, match, std::regex("QKThread-([1-9][0-9]*)"))) << name;
    numbers.push_back(std::stoi(match[1]));
    EXPECT_FALSE(kept->IsAlive());  // finalised at the thread's end
  }
  EXPECT_EQ(numbers[1], numbers[0] + 1);
}

TEST_F(ThreadLifecycleTest, NamesAreCopiesAndNullIsRefused) {
  QKRef<IQKThread> thread(IQKThread::Self());
  QKRef<data::IQKString> original(thread->Name());
  thread->SetName(data::IQKString::UTF8String("Renamed"));
  EXPECT_EQ(Text(thread->Name()), "Renamed");
  EXPECT_THROW(thread->SetName(nullptr), QKNullPtr);
  thread->SetName(original);
}

TEST_F(ThreadLifecycleTest, ThreadLocalMapIsKeptAndClearedAtANormalEnd) {
  QKRef<data::IQKMutableMap> map;
  bool same = false;
  QKRef<IQKRunnable> runnable = MakeRunnable([&] {
    data::IQKMutableMap *first = IQKThread::Self()->ThreadLocalMap();
    same = first == IQKThread::Self()->ThreadLocalMap();
    first->Add(QK_LITERAL("key"), QK_LITERAL("value"));
    map = first;
  });
  QKRef<IQKThread> thread(IQKThread::Spawn(runnable, QK_LITERAL("Mapper"), 0, false));
  thread->JoinUntilThreadTerminates();
  EXPECT_TRUE(same);
  ASSERT_TRUE(map);
  EXPECT_EQ(map.Get(), thread->ThreadLocalMap());
  EXPECT_EQ(map->Count(), 0);
}

}  // namespace
}  // namespace threadtest
}  // namespace qkfoundation
