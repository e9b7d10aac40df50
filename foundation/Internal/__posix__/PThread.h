#pragma once

#include <pthread.h>
#include <time.h>

#include <cstddef>

namespace qkfoundation {
namespace posix {

// Thin wrappers over pthreads. The pthread calls return their error code;
// a failure throws the system error for that code (system::PosixError).
// Mutex types are the system's constants by name (PTHREAD_MUTEX_RECURSIVE,
// PTHREAD_MUTEX_ERRORCHECK), never raw numbers.
class PThread {
 public:
  struct Priority {
    int policy;
    int priority;
  };

  // Stacks smaller than this are raised to it.
  static constexpr std::size_t kMinStackSize = 8192;

  static pthread_t create(void *(*start)(void *), void *arg, const pthread_attr_t *attr);
  static pthread_t self() noexcept;
  static bool equal(pthread_t first, pthread_t second) noexcept;
  // A failure is not reported: the thread's record is given up either way.
  static void detach(pthread_t thread) noexcept;
  // Waits for the thread's end; its result is dropped, a failure not reported.
  static void join(pthread_t thread) noexcept;
  // Joinable or detached; a non-zero stack size below kMinStackSize is
  // raised to it, 0 keeps the default. The attribute object is destroyed on
  // every path.
  static pthread_t create(void *(*start)(void *), void *arg, std::size_t stackSize, bool detached);
  static int get_priority_max(int policy) noexcept;
  static int get_priority_min(int policy) noexcept;
  static Priority get_priority(pthread_t thread);
  static int set_priority(pthread_t thread, const Priority &priority);
  static void attr_init(pthread_attr_t *attr);
  static int attr_setstacksize(pthread_attr_t *attr, std::size_t size);
  static int attr_setdetachstate(pthread_attr_t *attr, int state);
  static pthread_key_t key_create(void (*destructor)(void *));
  static int setspecific(pthread_key_t key, const void *value);
  static void mutex_init(pthread_mutex_t *mutex, const pthread_mutexattr_t *attr);
  // A mutex of `type` (PTHREAD_MUTEX_ERRORCHECK, PTHREAD_MUTEX_RECURSIVE,
  // ...); the attribute object is destroyed on every path.
  static void mutex_init(pthread_mutex_t *mutex, int type);
  static void mutex_lock(pthread_mutex_t *mutex);
  // For an error-checking mutex: one the calling thread holds already
  // (EDEADLK) counts as locked.
  static void mutex_lock_reentrant(pthread_mutex_t *mutex);
  // False when another thread holds the mutex.
  static bool mutex_trylock(pthread_mutex_t *mutex);
  static int mutex_unlock(pthread_mutex_t *mutex);
  // A failure is not reported: the memory is given up either way.
  static void mutex_destroy(pthread_mutex_t *mutex) noexcept;
  static void pthread_mutexattr_init(pthread_mutexattr_t *attr) noexcept;
  static int mutexattr_settype(pthread_mutexattr_t *attr, int type);
  static void cond_signal(pthread_cond_t *cond);
  static void cond_broadcast(pthread_cond_t *cond);
  // A failure is not reported: the memory is given up either way.
  static void cond_destroy(pthread_cond_t *cond) noexcept;
  // EINTR returns normally.
  static void cond_wait(pthread_cond_t *cond, pthread_mutex_t *mutex);
  // `absolute` on CLOCK_REALTIME; true when woken, false on time-out.
  static bool cond_timedwait(pthread_cond_t *cond, pthread_mutex_t *mutex,
                             const timespec &absolute);
  // `relative` measured on CLOCK_MONOTONIC; true when woken, false on
  // time-out.
  static bool cond_timedwait_relative(pthread_cond_t *cond, pthread_mutex_t *mutex,
                                      const timespec &relative);
};

}  // namespace posix
}  // namespace qkfoundation
