#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

#include "SystemTestSupport.h"
#include "system/QKSysError.h"
#include "thread/IQKMonitor.h"
#include "thread/QKMutex.h"
#include "thread/QKSynchronized.h"

namespace qkfoundation {
namespace systemtest {
namespace {

using thread::IQKMonitor;
using thread::QKMutex;
using thread::QKSynchronized;

using MonitorTest = PoolTest;

// The depth of the calling thread's hold on `object`, read through one more
// entry (which it then leaves).
uint32_t HeldDepth(const void *object) {
  IQKMonitor *record = IQKMonitor::Enter(object);
  uint32_t depth = record->OS().Depth() - 1;
  IQKMonitor::Leave(record);
  return depth;
}

TEST_F(MonitorTest, NestedScopesDoNotBlockAndHoldUntilTheOutermostEnds) {
  int object = 0;
  std::atomic<bool> entered{false};
  std::thread other;
  {
    QKSynchronized outer(&object);
    {
      QKSynchronized inner(&object);
      EXPECT_EQ(HeldDepth(&object), 2u);
      other = std::thread([&] {
        QKSynchronized scope(&object);
        entered = true;
      });
    }
    EXPECT_EQ(HeldDepth(&object), 1u);
    EXPECT_FALSE(entered.load());
  }
  other.join();
  EXPECT_TRUE(entered.load());
}

// A wait at depth 3 releases the monitor completely, so another thread can
// enter, and puts the depth back afterwards. (With a recursive system mutex
// the wait would release one level only and the other thread never got in.)
TEST_F(MonitorTest, WaitForAtDepthThreeLetsAnotherThreadInAndReturnsAtDepthThree) {
  int object = 0;
  bool visited = false;
  std::thread other;
  {
    QKSynchronized first(&object);
    QKSynchronized second(&object);
    QKSynchronized third(&object);
    other = std::thread([&] {
      QKSynchronized scope(&object);
      visited = true;
      scope.Notify();
    });
    // Bounded, so that a monitor that stays locked fails here instead of
    // hanging: the scopes end and let the other thread finish.
    for (int i = 0; i < 30 && !visited; ++i) third.WaitFor(1.0);
    EXPECT_TRUE(visited);
    EXPECT_EQ(HeldDepth(&object), 3u);
  }
  other.join();
}

TEST_F(MonitorTest, NotifyAllWakesEveryWaiter) {
  int object = 0;
  int waiting = 0;
  bool go = false;
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i) {
    waiters.emplace_back([&] {
      QKSynchronized scope(&object);
      ++waiting;
      scope.NotifyAll();  // one Notify might wake another waiter instead
      while (!go) scope.Wait();
    });
  }
  {
    QKSynchronized scope(&object);
    while (waiting < 4) scope.Wait();
    go = true;
    scope.NotifyAll();
  }
  for (auto &waiter : waiters) waiter.join();
}

// Without a notification these return on their own: at once for limits of
// 0 or less (and NaN) and for deadlines in the past.
TEST_F(MonitorTest, WaitsWithoutTimeLeftReturnAtOnce) {
  int object = 0;
  QKSynchronized scope(&object);
  scope.WaitFor(0.0);
  scope.WaitFor(-1.0);
  scope.WaitFor(-1e300);
  scope.WaitFor(0.0 / 0.0);
  scope.WaitFor(0.01);
  scope.WaitUntil(0.0);
  scope.WaitUntil(-1e300);
  EXPECT_EQ(HeldDepth(&object), 1u);
}

TEST_F(MonitorTest, NullScopeDoesNothing) {
  QKSynchronized scope(nullptr);
  scope.Wait();
  scope.WaitFor(100.0);
  scope.WaitUntil(1e300);
  scope.Notify();
  scope.NotifyAll();
  EXPECT_EQ(IQKMonitor::Enter(nullptr), nullptr);
  IQKMonitor::Leave(nullptr);
}

// Six addresses held at the same time by six threads get six records; a
// record stays bound to its address while anyone holds it.
TEST_F(MonitorTest, AddressesHeldTogetherHaveTheirOwnRecords) {
  constexpr int kHolders = 6;
  int objects[kHolders + 1];
  IQKMonitor *records[kHolders] = {};
  std::atomic<int> holding{0};
  std::atomic<bool> release{false};
  std::vector<std::thread> holders;
  for (int i = 0; i < kHolders; ++i) {
    holders.emplace_back([&, i] {
      IQKMonitor *record = IQKMonitor::Enter(&objects[i]);
      IQKMonitor *again = IQKMonitor::Enter(&objects[i]);
      EXPECT_EQ(again, record);
      IQKMonitor::Leave(again);
      records[i] = record;
      ++holding;
      while (!release) std::this_thread::yield();
      IQKMonitor::Leave(record);
    });
  }
  while (holding < kHolders) std::this_thread::yield();
  for (int i = 0; i < kHolders; ++i) {
    for (int j = i + 1; j < kHolders; ++j) EXPECT_NE(records[i], records[j]);
  }
  release = true;
  for (auto &holder : holders) holder.join();
  IQKMonitor *seventh = IQKMonitor::Enter(&objects[kHolders]);
  EXPECT_NE(seventh, nullptr);
  IQKMonitor::Leave(seventh);
}

// Records are rebound to other addresses all the time. Each binding must be
// a mutex of its own to ThreadSanitizer: two addresses nested in one order,
// and later two others whose records are the same two in the other order,
// are no lock-order inversion.
TEST_F(MonitorTest, ARecordBoundAgainIsANewMutexToThreadSanitizer) {
  int a = 0, b = 0, placeholder = 0, c = 0, d = 0;
  IQKMonitor *first = IQKMonitor::Enter(&a);
  IQKMonitor *second = IQKMonitor::Enter(&b);
  IQKMonitor::Leave(second);
  IQKMonitor::Leave(first);

  IQKMonitor *held = IQKMonitor::Enter(&placeholder);
  IQKMonitor *outer = IQKMonitor::Enter(&c);
  IQKMonitor::Leave(held);
  IQKMonitor *inner = IQKMonitor::Enter(&d);
  // The reuse this is about: the same two records, nested the other way.
  EXPECT_EQ(outer, second);
  EXPECT_EQ(inner, first);
  IQKMonitor::Leave(inner);
  IQKMonitor::Leave(outer);
}

// 8 threads over 16 addresses, more than the pool's first five records, so
// records are made, bound, unbound and rebound all the time. Every counter
// is guarded only by its monitor; the totals must be exact (and
// ThreadSanitizer must see no race).
TEST_F(MonitorTest, StressOfEightThreadsOverSixteenAddresses) {
  constexpr int kThreads = 8;
  constexpr int kAddresses = 16;
  constexpr int kRounds = 4000;
  struct alignas(64) Counter {
    long value = 0;
  };
  Counter counters[kAddresses];
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        Counter &counter = counters[(round * 7 + t) % kAddresses];
        QKSynchronized scope(&counter);
        if (round % 3 == 0) {
          QKSynchronized nested(&counter);
          ++counter.value;
        } else {
          ++counter.value;
        }
        if (round % 101 == 0) scope.WaitFor(0.0001);
      }
    });
  }
  for (auto &thread : threads) thread.join();
  long total = 0;
  for (const Counter &counter : counters) total += counter.value;
  EXPECT_EQ(total, static_cast<long>(kThreads) * kRounds);
  for (int a = 0; a < kAddresses; ++a) {
    EXPECT_EQ(counters[a].value, kThreads * kRounds / kAddresses) << a;
  }
}

// Leaving a monitor that is not held ends the process through the fatal
// path instead of corrupting the record.
// A thread cancelled while it waits (or that exits inside a wait) ends alone:
// the monitor is free again and the process goes on.
TEST_F(MonitorTest, AThreadCancelledInAWaitEndsAloneAndLeavesTheMonitorFree) {
  if (kThreadSanitizer) {
    GTEST_SKIP() << "a cancel inside a wait on a condition ends a ThreadSanitizer process";
  }
  static int object = 0;
  static std::atomic<bool> waiting{false};
  const auto body = [](void *) -> void * {
    QKSynchronized lock(&object);
    waiting = true;
    for (;;) lock.Wait();
  };
  pthread_t waiter;
  ASSERT_EQ(pthread_create(&waiter, nullptr, body, nullptr), 0);
  while (!waiting) std::this_thread::yield();
  {
    // Taken only once the waiter released it in its wait.
    QKSynchronized lock(&object);
  }
  ASSERT_EQ(pthread_cancel(waiter), 0);
  void *result = nullptr;
  ASSERT_EQ(pthread_join(waiter, &result), 0);
  EXPECT_EQ(result, PTHREAD_CANCELED);
  QKSynchronized lock(&object);
  EXPECT_EQ(HeldDepth(&object), 1u);
}

TEST(MonitorDeathTest, LeavingTwiceEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  int object = 0;
  EXPECT_DEATH(
      {
        IQKMonitor *record = IQKMonitor::Enter(&object);
        IQKMonitor::Leave(record);
        IQKMonitor::Leave(record);
      },
      "Fatal error in qkfoundation::thread::QKSynchronized::~QKSynchronized\\(\\)");
}

TEST_F(MonitorTest, QKMutexRecursiveReentry) {
  QKMutex mutex(QKMutex::kRecursive);
  mutex.Lock();
  mutex.Lock();
  EXPECT_EQ(mutex.Depth(), 2);
  bool taken = true;
  bool tried = true;
  std::thread other([&] {
    taken = pthread_mutex_trylock(mutex.Handle()) == 0;
    if (taken) pthread_mutex_unlock(mutex.Handle());
    tried = mutex.TryLock();
    if (tried) mutex.Unlock();
  });
  other.join();
  EXPECT_FALSE(taken);
  EXPECT_FALSE(tried);
  EXPECT_EQ(mutex.Depth(), 2);
  // The holder enters again without waiting.
  ASSERT_TRUE(mutex.TryLock());
  EXPECT_EQ(mutex.Depth(), 3);
  mutex.Unlock();
  mutex.Unlock();
  mutex.Unlock();
  EXPECT_EQ(mutex.Depth(), 0);
  std::thread again([&] {
    tried = mutex.TryLock();
    if (tried) mutex.Unlock();
    mutex.Lock();
    mutex.Unlock();
  });
  again.join();
  EXPECT_TRUE(tried);
}

TEST_F(MonitorTest, QKMutexOfOtherTypesAndFailures) {
  QKMutex checking(QKMutex::kErrorCheck);
  checking.Lock();
  try {
    checking.Lock();
    FAIL() << "no exception";
  } catch (system::QKSysError &e) {
    EXPECT_EQ(e.Code(), EDEADLK);
  }
  EXPECT_EQ(checking.Depth(), 1);
  checking.Unlock();
  if (!kThreadSanitizer) {
    EXPECT_THROW(checking.Unlock(), system::QKSysError);
  }
  EXPECT_THROW(QKMutex bad(-1), system::QKSysError);
}

}  // namespace
}  // namespace systemtest
}  // namespace qkfoundation
