/*
 * Runs the PThread wrappers on real mutexes, condition variables, threads and keys. An expected
 * negative outcome, such as a busy mutex or an elapsed wait, comes back as false, while a refused
 * call throws QKSysError with the system's code and the name of the call that failed. State shared
 * with a second thread lives on the test's stack, so the thread is joined before that state is
 * read for the last time or destroyed.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <thread>

#include "SystemTestSupport.h"
#include "__posix__/PThread.h"
#include "__posix__/Posix.h"
#include "system/QKSysError.h"

namespace qkfoundation {
namespace systemtest {
namespace {

using posix::Posix;
using posix::PThread;
using system::QKSysError;

using PThreadTest = PoolTest;

TEST_F(PThreadTest, TrylockOfAMutexHeldElsewhereIsFalse) {
  pthread_mutex_t mutex;
  PThread::mutex_init(&mutex, PTHREAD_MUTEX_ERRORCHECK);
  PThread::mutex_lock(&mutex);
  // Starts as true, so the check below passes only if the other thread really stored false.
  bool locked = true;
  std::thread other([&] { locked = PThread::mutex_trylock(&mutex); });
  other.join();
  EXPECT_FALSE(locked);
  // An error-checking mutex may be released only by its owner, so the thread that locked it
  // unlocks it.
  PThread::mutex_unlock(&mutex);
  EXPECT_TRUE(PThread::mutex_trylock(&mutex));
  PThread::mutex_unlock(&mutex);
  pthread_mutex_destroy(&mutex);
}

// The types are the system's constants: a recursive mutex takes the owner
// again, an error-checking one refuses.
TEST_F(PThreadTest, MutexTypesByName) {
  pthread_mutex_t recursive;
  PThread::mutex_init(&recursive, PTHREAD_MUTEX_RECURSIVE);
  PThread::mutex_lock(&recursive);
  PThread::mutex_lock(&recursive);
  PThread::mutex_unlock(&recursive);
  PThread::mutex_unlock(&recursive);
  pthread_mutex_destroy(&recursive);

  pthread_mutex_t checking;
  PThread::mutex_init(&checking, PTHREAD_MUTEX_ERRORCHECK);
  PThread::mutex_lock(&checking);
  try {
    PThread::mutex_lock(&checking);
    FAIL() << "no exception";
  } catch (QKSysError &e) {
    EXPECT_EQ(e.Code(), EDEADLK);
    EXPECT_EQ(MessageOf(e), "pthread_mutex_lock() failed <" + std::to_string(EDEADLK) +
                                ": Resource deadlock avoided>");
  }
  PThread::mutex_unlock(&checking);
  // Unlocking a mutex that is not held is an error ThreadSanitizer reports by itself, so this step
  // is left out under it.
  if (!kThreadSanitizer) {
    EXPECT_THROW(PThread::mutex_unlock(&checking), QKSysError);
  }
  pthread_mutex_destroy(&checking);

  pthread_mutex_t bad;
  try {
    PThread::mutex_init(&bad, 12345);
    FAIL() << "no exception";
  } catch (QKSysError &e) {
    EXPECT_EQ(MessageOf(e), "pthread_mutexattr_settype() failed <22: Invalid argument>");
  }
}

TEST_F(PThreadTest, TimedWaitsEndFalseWithoutANotification) {
  pthread_mutex_t mutex;
  PThread::mutex_init(&mutex, PTHREAD_MUTEX_ERRORCHECK);
  pthread_cond_t cond = PTHREAD_COND_INITIALIZER;
  PThread::mutex_lock(&mutex);
  // The limit here is a point in time, not a duration: one second after the epoch is long past, so
  // the wait ends at once.
  EXPECT_FALSE(PThread::cond_timedwait(&cond, &mutex, Posix::TimeSpec(1.0)));
  EXPECT_FALSE(PThread::cond_timedwait_relative(&cond, &mutex, Posix::TimeSpec(0.01)));
  // A negative duration counts as already elapsed and gives false, not an exception.
  EXPECT_FALSE(PThread::cond_timedwait_relative(&cond, &mutex, Posix::TimeSpec(-5.0)));
  PThread::mutex_unlock(&mutex);
  pthread_cond_destroy(&cond);
  pthread_mutex_destroy(&mutex);
}

TEST_F(PThreadTest, RelativeWaitIsWokenByASignal) {
  pthread_mutex_t mutex;
  PThread::mutex_init(&mutex, PTHREAD_MUTEX_ERRORCHECK);
  pthread_cond_t cond = PTHREAD_COND_INITIALIZER;
  bool ready = false;
  std::thread other([&] {
    PThread::mutex_lock(&mutex);
    // The flag changes under the mutex. If this thread runs first, the waiter sees true and never
    // waits, so the early signal does no harm; the waiter's loop also covers spurious wakeups.
    ready = true;
    pthread_cond_signal(&cond);
    PThread::mutex_unlock(&mutex);
  });
  PThread::mutex_lock(&mutex);
  // A limit far beyond any clock: saturated, not wrapped into the past.
  while (!ready) PThread::cond_timedwait_relative(&cond, &mutex, Posix::TimeSpec(1e300));
  PThread::mutex_unlock(&mutex);
  other.join();
  pthread_cond_destroy(&cond);
  pthread_mutex_destroy(&mutex);
}

void *RecordStack(void *arg) {
  pthread_attr_t attr;
  size_t size = 0;
  // If the attributes cannot be read, size stays 0 and that is what the creating test sees.
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    pthread_attr_getstacksize(&attr, &size);
    pthread_attr_destroy(&attr);
  }
  static_cast<std::atomic<size_t> *>(arg)->store(size);
  return nullptr;
}

// A small stack is raised to what the system accepts instead of failing.
TEST_F(PThreadTest, CreateRaisesSmallStacks) {
  std::atomic<size_t> size{0};
  // The thread must be joinable: the join ensures that size has been stored before it is read and
  // before it goes out of scope.
  pthread_t thread = PThread::create(&RecordStack, &size, 4096, false);
  pthread_join(thread, nullptr);
  EXPECT_GE(size.load(), PThread::kMinStackSize);
}

TEST_F(PThreadTest, KeysAndPriorities) {
  pthread_key_t key = PThread::key_create(nullptr);
  int value = 0;
  PThread::setspecific(key, &value);
  EXPECT_EQ(pthread_getspecific(key), &value);
  pthread_key_delete(key);

  PThread::Priority priority = PThread::get_priority(pthread_self());
  EXPECT_LE(PThread::get_priority_min(priority.policy), priority.priority);
  EXPECT_GE(PThread::get_priority_max(priority.policy), priority.priority);
  // Writes back the values just read, so the thread's scheduling stays as it was.
  EXPECT_EQ(PThread::set_priority(pthread_self(), priority), 0);
  EXPECT_THROW(PThread::set_priority(pthread_self(), PThread::Priority{12345, 0}), QKSysError);
}

}  // namespace
}  // namespace systemtest
}  // namespace qkfoundation
