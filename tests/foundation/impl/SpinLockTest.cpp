// The spin lock under more threads than processors, all on one processor:
// waiters that give the processor up still exclude one another, and the
// lock is all-zero when free.

#include <gtest/gtest.h>
#include <sched.h>

#include <cstring>
#include <thread>
#include <vector>

#include "impl/QKSpinLock.h"

namespace {

using qkfoundation::impl::QKSpinLock;
using qkfoundation::impl::QKSpinLocker;

TEST(SpinLockTest, ThreadsOnOneProcessorExcludeOneAnother) {
  QKSpinLock lock;
  long counter = 0;  // guarded by the lock only
  constexpr int kThreads = 8;
  constexpr int kRounds = 2000;
  cpu_set_t one;
  CPU_ZERO(&one);
  ASSERT_EQ(sched_getaffinity(0, sizeof one, &one), 0);
  int first = 0;
  while (!CPU_ISSET(first, &one)) ++first;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      sched_setaffinity(0, sizeof one, &one);  // a holder is preempted by its waiters
      for (int i = 0; i < kRounds; ++i) {
        QKSpinLocker held(lock);
        const long seen = counter;
        std::this_thread::yield();  // now and then, inside the lock
        counter = seen + 1;
      }
    });
  }
  for (std::thread &thread : threads) thread.join();
  EXPECT_EQ(counter, long(kThreads) * kRounds);
}

TEST(SpinLockTest, TryLockFailsWhileHeldAndTheFreeLockIsAllZero) {
  static QKSpinLock zeroed;  // static storage, before any constructor
  unsigned char bytes[sizeof zeroed];
  std::memcpy(bytes, &zeroed, sizeof zeroed);
  for (unsigned char byte : bytes) EXPECT_EQ(byte, 0);
  QKSpinLock lock;
  EXPECT_TRUE(lock.TryLock());
  EXPECT_FALSE(lock.TryLock());
  lock.Unlock();
  EXPECT_TRUE(lock.TryLock());
  lock.Unlock();
}

}  // namespace
