/*
 * Turns the error codes that pthread calls return into exceptions, mostly through Check, which
 * passes a non-zero code to PosixError. The calls declared noexcept drop the code or hand back the
 * system's result instead. Creating a thread with a stack size, or a mutex by type, builds a
 * temporary attribute object, puts it under a Guard and passes it to the plainer overload.
 * Outcomes that are no failure, such as a busy mutex or a time-out, come back as a bool. No state
 * is kept here: threads, mutexes and conditions belong to the caller.
 */
#include "__posix__/PThread.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "system/PosixError.h"

namespace qkfoundation {
namespace posix {

using system::PosixError;

namespace {

// The smallest stack worth asking for: the documented 8,192 bytes, or the
// system's minimum where that is larger (glibc refuses smaller stacks).
std::size_t StackSize(std::size_t size) {
  // sysconf gives -1 when it has no answer, and then 8,192 stands. With a system minimum of
  // 16,384, a request for 4,096 becomes 16,384, while one for 1,048,576 stays as it is.
  std::size_t minimum = PThread::kMinStackSize;
  long system = sysconf(_SC_THREAD_STACK_MIN);
  if (system > 0) minimum = std::max(minimum, static_cast<std::size_t>(system));
  return std::max(size, minimum);
}

// Destroys an attribute object on every path out of its scope.
template <class Attr, int (*Destroy)(Attr *)>
class Guard {
 public:
  // The attribute object must be initialised already and must outlive the guard, which keeps only
  // the pointer.
  explicit Guard(Attr *attr) : attr_(attr) {}
  ~Guard() { Destroy(attr_); }
  Guard(const Guard &) = delete;
  Guard &operator=(const Guard &) = delete;

 private:
  Attr *attr_;
};

using AttrGuard = Guard<pthread_attr_t, pthread_attr_destroy>;
using MutexAttrGuard = Guard<pthread_mutexattr_t, pthread_mutexattr_destroy>;

// pthread calls return their code and need not set errno, so the code is handed on explicitly.
void Check(int code, const char *name) {
  if (code != 0) PosixError::Throw(name, code);
}

}  // namespace

pthread_t PThread::create(void *(*start)(void *), void *arg, const pthread_attr_t *attr) {
  pthread_t thread;
  // The identifier is written only on success; the throw keeps an unset one from being returned.
  Check(pthread_create(&thread, attr, start, arg), "pthread_create");
  return thread;
}

pthread_t PThread::self() noexcept {
  return pthread_self();
}

bool PThread::equal(pthread_t first, pthread_t second) noexcept {
  return pthread_equal(first, second) != 0;
}

void PThread::detach(pthread_t thread) noexcept {
  pthread_detach(thread);
}

void PThread::join(pthread_t thread) noexcept {
  pthread_join(thread, nullptr);
}

pthread_t PThread::create(void *(*start)(void *), void *arg, std::size_t stackSize, bool detached) {
  pthread_attr_t attr;
  attr_init(&attr);
  // Comes after attr_init, so an object whose initialisation threw is never destroyed; from here
  // on a throw by a setter or by create still releases it.
  AttrGuard guard(&attr);
  attr_setdetachstate(&attr, detached ? PTHREAD_CREATE_DETACHED : PTHREAD_CREATE_JOINABLE);
  if (stackSize != 0) attr_setstacksize(&attr, stackSize);
  // pthread_create reads the attributes during the call, so destroying them on return does not
  // affect the running thread.
  return create(start, arg, &attr);
}

int PThread::get_priority_max(int policy) noexcept {
  // An unknown policy gives -1, which is passed on and not thrown.
  return sched_get_priority_max(policy);
}

int PThread::get_priority_min(int policy) noexcept {
  return sched_get_priority_min(policy);
}

PThread::Priority PThread::get_priority(pthread_t thread) {
  Priority result = {};
  sched_param parameter = {};
  Check(pthread_getschedparam(thread, &result.policy, &parameter), "pthread_getschedparam");
  result.priority = parameter.sched_priority;
  return result;
}

int PThread::set_priority(pthread_t thread, const Priority &priority) {
  sched_param parameter = {};
  parameter.sched_priority = priority.priority;
  // Policy and priority are set together. Under SCHED_OTHER Linux accepts only priority 0; another
  // value fails with EINVAL.
  Check(pthread_setschedparam(thread, priority.policy, &parameter), "pthread_setschedparam");
  return 0;
}

void PThread::attr_init(pthread_attr_t *attr) {
  Check(pthread_attr_init(attr), "pthread_attr_init");
}

int PThread::attr_setstacksize(pthread_attr_t *attr, std::size_t size) {
  // The size is raised here, not in create, so direct callers get the minimum too. Zero is raised
  // as well; only create treats it as "keep the default".
  Check(pthread_attr_setstacksize(attr, StackSize(size)), "pthread_attr_setstacksize");
  return 0;
}

int PThread::attr_setdetachstate(pthread_attr_t *attr, int state) {
  Check(pthread_attr_setdetachstate(attr, state), "pthread_attr_setdetachstate");
  return 0;
}

pthread_key_t PThread::key_create(void (*destructor)(void *)) {
  pthread_key_t key;
  Check(pthread_key_create(&key, destructor), "pthread_key_create");
  return key;
}

int PThread::setspecific(pthread_key_t key, const void *value) {
  // Sets the value for the calling thread only; other threads keep their own under the same key.
  Check(pthread_setspecific(key, value), "pthread_setspecific");
  return 0;
}

void PThread::mutex_init(pthread_mutex_t *mutex, const pthread_mutexattr_t *attr) {
  Check(pthread_mutex_init(mutex, attr), "pthread_mutex_init");
}

void PThread::mutex_init(pthread_mutex_t *mutex, int type) {
  pthread_mutexattr_t attr;
  // Inside the class this name finds the member function, not the system's, so a failure here is
  // not reported.
  pthread_mutexattr_init(&attr);
  MutexAttrGuard guard(&attr);
  mutexattr_settype(&attr, type);
  mutex_init(mutex, &attr);
}

void PThread::mutex_lock(pthread_mutex_t *mutex) {
  Check(pthread_mutex_lock(mutex), "pthread_mutex_lock");
}

bool PThread::mutex_trylock(pthread_mutex_t *mutex) {
  int code = pthread_mutex_trylock(mutex);
  // EBUSY also comes back when the calling thread itself holds a mutex that is not recursive.
  if (code == EBUSY) return false;
  if (code != 0) PosixError::Throw(code, "pthread_mutex_trylock");
  return true;
}

int PThread::mutex_unlock(pthread_mutex_t *mutex) {
  Check(pthread_mutex_unlock(mutex), "pthread_mutex_unlock");
  return 0;
}

void PThread::mutex_lock_reentrant(pthread_mutex_t *mutex) {
  int code = pthread_mutex_lock(mutex);
  // EDEADLK means that no second lock was counted. After two calls by one thread a single
  // mutex_unlock frees the mutex, so only the outermost holder may unlock.
  if (code != EDEADLK) Check(code, "pthread_mutex_lock");
}

void PThread::mutex_destroy(pthread_mutex_t *mutex) noexcept {
  pthread_mutex_destroy(mutex);
}

void PThread::cond_signal(pthread_cond_t *cond) {
  Check(pthread_cond_signal(cond), "pthread_cond_signal");
}

void PThread::cond_broadcast(pthread_cond_t *cond) {
  Check(pthread_cond_broadcast(cond), "pthread_cond_broadcast");
}

void PThread::cond_destroy(pthread_cond_t *cond) noexcept {
  pthread_cond_destroy(cond);
}

// The member hides the system function of the same name; without the leading "::" the body would
// call itself without end.
void PThread::pthread_mutexattr_init(pthread_mutexattr_t *attr) noexcept {
  ::pthread_mutexattr_init(attr);
}

int PThread::mutexattr_settype(pthread_mutexattr_t *attr, int type) {
  Check(pthread_mutexattr_settype(attr, type), "pthread_mutexattr_settype");
  return 0;
}

void PThread::cond_wait(pthread_cond_t *cond, pthread_mutex_t *mutex) {
  int code = pthread_cond_wait(cond, mutex);
  // A normal return does not prove that the condition holds: wake-ups can be spurious. The caller
  // holds the mutex and tests its condition again in a loop.
  if (code != 0 && code != EINTR) PosixError::Throw(code, "pthread_cond_wait");
}

bool PThread::cond_timedwait(pthread_cond_t *cond, pthread_mutex_t *mutex,
                             const timespec &absolute) {
  int code = pthread_cond_timedwait(cond, mutex, &absolute);
  // The mutex is locked again after a time-out too, so the caller unlocks it in both cases.
  if (code == ETIMEDOUT) return false;
  if (code != 0 && code != EINTR) PosixError::Throw(code, "pthread_cond_timedwait");
  return true;
}

bool PThread::cond_timedwait_relative(pthread_cond_t *cond, pthread_mutex_t *mutex,
                                      const timespec &relative) {
  // A relative wait measured on the monotonic clock, so that setting the
  // wall clock neither shortens nor stretches it.
  if (relative.tv_sec < 0) return false;  // already over
  timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  constexpr time_t kMaxSeconds = std::numeric_limits<time_t>::max();
  // Tests by subtraction, because the sum itself could overflow. The extra 1 leaves room for the
  // second that the nanoseconds may carry over; a longer wait gets the latest deadline there is.
  if (relative.tv_sec > kMaxSeconds - deadline.tv_sec - 1) {
    deadline.tv_sec = kMaxSeconds;
    deadline.tv_nsec = 999999999;
  } else {
    deadline.tv_sec += relative.tv_sec;
    deadline.tv_nsec += relative.tv_nsec;
    // Nanoseconds must stay below 1,000,000,000 or the wait fails with EINVAL. From 1.7 s, a wait
    // of 2.6 s gives 3 s and 1,300,000,000 ns, carried over to 4 s and 300,000,000 ns.
    if (deadline.tv_nsec >= 1000000000) {
      deadline.tv_sec += 1;
      deadline.tv_nsec -= 1000000000;
    }
  }
  // The clock is named for this one wait, so the condition needs no clock attribute of its own.
  int code = pthread_cond_clockwait(cond, mutex, CLOCK_MONOTONIC, &deadline);
  if (code == ETIMEDOUT) return false;
  if (code != 0 && code != EINTR) PosixError::Throw(code, "pthread_cond_timedwait");
  return true;
}

}  // namespace posix
}  // namespace qkfoundation
