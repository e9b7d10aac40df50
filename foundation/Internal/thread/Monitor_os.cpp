#include "thread/Monitor_os.h"

#include <cerrno>

#include "__posix__/PThread.h"
#include "__posix__/PosixTime.h"
#include "system/PosixError.h"

namespace qkfoundation {
namespace thread {

using posix::PThread;

namespace {

// Puts the saved depth back when the wait ends, also by an exception.
class DepthRestorer {
 public:
  explicit DepthRestorer(uint32_t &depth) : depth_(depth), saved_(depth) { depth_ = 0; }
  ~DepthRestorer() { depth_ = saved_; }
  DepthRestorer(const DepthRestorer &) = delete;
  DepthRestorer &operator=(const DepthRestorer &) = delete;

 private:
  uint32_t &depth_;
  uint32_t saved_;
};

}  // namespace

Monitor_os::Monitor_os() : depth_(0) {
  // Error-checking, not recursive: a condition wait must release the mutex
  // completely whatever the depth. The depth counter gives the recursion.
  PThread::mutex_init(&mutex_, PTHREAD_MUTEX_ERRORCHECK);
}

Monitor_os::~Monitor_os() {
  PThread::cond_destroy(&condition_);
  PThread::mutex_destroy(&mutex_);
}

void Monitor_os::Aquire() {
  // The calling thread may own the mutex already, which is re-entry.
  PThread::mutex_lock_reentrant(&mutex_);
  ++depth_;
}

void Monitor_os::Release() {
  if (depth_ == 0) system::PosixError::Throw("pthread_mutex_unlock", EPERM);
  if (--depth_ == 0) PThread::mutex_unlock(&mutex_);
}

void Monitor_os::Wait() {
  DepthRestorer restorer(depth_);
  PThread::cond_wait(&condition_, &mutex_);
}

void Monitor_os::WaitFor(qk_time_interval_t seconds) {
  if (!(seconds > 0)) return;  // also NaN
  posix::TimeSpec relative(seconds);
  DepthRestorer restorer(depth_);
  PThread::cond_timedwait_relative(&condition_, &mutex_, relative);
}

void Monitor_os::WaitUntil(qk_absolute_time_t when) {
  posix::TimeSpec absolute(when);
  DepthRestorer restorer(depth_);
  PThread::cond_timedwait(&condition_, &mutex_, absolute);
}

void Monitor_os::Notify() {
  PThread::cond_signal(&condition_);
}

void Monitor_os::NotifyAll() {
  PThread::cond_broadcast(&condition_);
}

#if defined(__SANITIZE_THREAD__)
#define QK_RACE_DETECTOR 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QK_RACE_DETECTOR 1
#endif
#endif

void Monitor_os::Renew() {
#if defined(QK_RACE_DETECTOR)
  PThread::mutex_destroy(&mutex_);
  PThread::mutex_init(&mutex_, PTHREAD_MUTEX_ERRORCHECK);
#endif
}

}  // namespace thread
}  // namespace qkfoundation
