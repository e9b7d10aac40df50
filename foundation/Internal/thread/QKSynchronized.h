#pragma once

#include "base/QKTime.h"

namespace qkfoundation {
namespace thread {
class IQKMonitor;

// A scoped lock on the recursive monitor of any address, with wait and
// notify. The same thread may enter again. A null address holds nothing, and
// every operation of such a scope does nothing. Failures end the process.
class QKSynchronized {
 public:
  explicit QKSynchronized(const void *object);
  ~QKSynchronized();
  QKSynchronized(const QKSynchronized &) = delete;
  QKSynchronized &operator=(const QKSynchronized &) = delete;

  // Releases the monitor completely, waits, and re-enters to the same depth.
  // May return without a notification: wait in a loop on your condition.
  void Wait();
  // As Wait, for at most `seconds`; 0 or less returns at once. The caller
  // cannot tell a time-out from a notification.
  void WaitFor(qk_time_interval_t seconds);
  // As Wait, until an absolute time (seconds since the Unix epoch).
  void WaitUntil(qk_absolute_time_t when);
  void Notify();
  void NotifyAll();

 private:
  IQKMonitor *record_;
};

}  // namespace thread
}  // namespace qkfoundation
