#pragma once

#include "__posix__/PThread.h"
#include "thread/AbstractThread.h"

namespace qkfoundation {
namespace thread {

// The thread object over a pthread.
class Thread : public AbstractThread {
 public:
  // The object of a thread about to be spawned: alive, no OS handle yet.
  Thread(IQKRunnable *runnable, data::IQKString *name, bool detached);
  // Adopts the calling thread, which Spawn did not start, and records the
  // object as the thread's own; the thread's end drops its one reference.
  explicit Thread(data::IQKString *name);
  // A joinable thread that nobody joined is detached, so that its OS
  // resources are not lost.
  ~Thread() override;

  bool IsAlive() override;
  double Priority() override;
  void SetPriority(double p) override;
  void Join(qk_time_interval_t seconds) override;
  void Join() override;
  void JoinUntilThreadTerminates() override;
  // The thread's end: not alive any more, waiters woken, its own reference
  // dropped.
  void TlsFinalize() override;

  // Starts the OS thread with this object as its argument.
  void Start(unsigned int stackSize, bool detached);

 private:
  static void *ThreadProc(void *argument);
  // Under the monitor: whether `handle_` still names an OS thread.
  bool HasOSThread() const;
  // Under the monitor: whether the caller is this thread.
  bool IsCallingThread() const;

  bool alive_ = true;
  pthread_t handle_ = {};
  const bool joinable_;
  bool joined_ = false;
};

}  // namespace thread
}  // namespace qkfoundation
