#pragma once

#include <cstdint>

#include "__posix__/PThread.h"
#include "base/QKTime.h"

namespace qkfoundation {
namespace thread {

// The OS side of a monitor: an error-checking mutex, a condition and the
// depth of the owner's nesting. Recursion comes from the depth, not from the
// mutex type, so a condition wait releases the mutex whatever the depth.
class Monitor_os {
 public:
  Monitor_os();
  ~Monitor_os();
  Monitor_os(const Monitor_os &) = delete;
  Monitor_os &operator=(const Monitor_os &) = delete;

  // Enters once more; the owner re-entering is not an error.
  void Aquire();
  // Leaves one level; the mutex goes with the last.
  void Release();
  // Release completely, wait, re-enter to the same depth. May return without
  // a notification.
  void Wait();
  // At most `seconds` (measured on the monotonic clock); 0 or less returns
  // at once.
  void WaitFor(qk_time_interval_t seconds);
  // Until the absolute time at the latest.
  void WaitUntil(qk_absolute_time_t when);
  void Notify();
  void NotifyAll();

  // Called when the monitor is bound to another address, never while it is
  // held. Race detectors then see a new mutex, not the old one taken in a
  // new order; elsewhere it does nothing.
  void Renew();

  // The owner's nesting depth (read by the owner only).
  uint32_t Depth() const { return depth_; }

 private:
  uint32_t depth_;
  pthread_mutex_t mutex_;
  pthread_cond_t condition_ = PTHREAD_COND_INITIALIZER;
};

}  // namespace thread
}  // namespace qkfoundation
