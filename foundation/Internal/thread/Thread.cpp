/*
 * Connects a thread object to its OS thread: start, priority, waiting and end. Start passes the
 * object to ThreadProc, which stores the handle and calls Run; at thread exit TlsFinalize clears
 * alive_, wakes the waiters and drops the thread's reference. The handle and the alive and joined
 * flags are guarded by the object's monitor, on which the Join methods also wait.
 */
#include "thread/Thread.h"

#include <cerrno>

#include "__posix__/PThread.h"
#include "base/QKExceptions.h"
#include "data/IQKDate.h"
#include "system/PosixError.h"
#include "thread/QKSynchronized.h"

namespace qkfoundation {
namespace thread {

using posix::PThread;

Thread::Thread(IQKRunnable *runnable, data::IQKString *name, bool detached)
    : AbstractThread(name, runnable), joinable_(!detached) {}

Thread::Thread(data::IQKString *name)
    : AbstractThread(name, nullptr), handle_(PThread::self()), joinable_(false) {
  // Adopts the calling thread. TlsFinalize later drops the reference that creation gave, so the
  // object lasts until the thread ends unless others retain it.
  TLS::Get()->thread = this;
}

Thread::~Thread() {
  // A joinable thread that nobody joined is detached so that the system can reclaim it; the handle
  // is still zero when the start failed.
  if (joinable_ && !joined_ && handle_ != pthread_t{}) PThread::detach(handle_);
}

void Thread::Start(unsigned int stackSize, bool detached) {
  const pthread_t handle = PThread::create(&Thread::ThreadProc, this, stackSize, detached);
  // The new thread records the same handle itself before its work starts;
  // this store serves callers that ask for the priority at once.
  QKSynchronized lock(this);
  handle_ = handle;
}

void *Thread::ThreadProc(void *argument) {
  auto *thread = static_cast<Thread *>(argument);
  {
    QKSynchronized lock(thread);
    // The new thread may get here before Start has stored the handle, and the runnable may already
    // need it.
    thread->handle_ = PThread::self();
  }
  thread->Run();
  return nullptr;
}

bool Thread::IsAlive() {
  QKSynchronized lock(this);
  return alive_;
}

// Called with the monitor held. The handle stays valid after the end only for a joinable thread
// not yet joined.
bool Thread::HasOSThread() const {
  return handle_ != pthread_t{} && (alive_ || (joinable_ && !joined_));
}

bool Thread::IsCallingThread() const {
  return handle_ != pthread_t{} && PThread::equal(handle_, PThread::self());
}

double Thread::Priority() {
  QKSynchronized lock(this);
  // The handle of an ended thread may name nothing any more.
  if (!HasOSThread()) system::PosixError::Throw("pthread_getschedparam", ESRCH);
  const PThread::Priority current = PThread::get_priority(handle_);
  const int minimum = PThread::get_priority_min(current.policy);
  const int maximum = PThread::get_priority_max(current.policy);
  if (maximum == minimum) return 0.0;
  // With a range of 1 to 99, priority 50 gives 49 / 98 = 0.5.
  return (static_cast<double>(current.priority) - minimum) /
         (static_cast<double>(maximum) - minimum);
}

void Thread::SetPriority(double p) {
  if (!(p >= 0.0 && p <= 1.0)) base::QKIllegalArgument::Throw("Bad priority: %f", p);
  QKSynchronized lock(this);
  if (!HasOSThread()) system::PosixError::Throw("pthread_getschedparam", ESRCH);
  PThread::Priority wanted = PThread::get_priority(handle_);
  const int minimum = PThread::get_priority_min(wanted.policy);
  const int maximum = PThread::get_priority_max(wanted.policy);
  // The cast truncates: with a range of 1 to 99, 0.25 gives 25.5 and so 25, which Priority reports
  // as about 0.245.
  wanted.priority = static_cast<int>(minimum + (static_cast<double>(maximum) - minimum) * p);
  PThread::set_priority(handle_, wanted);
}

void Thread::Join(qk_time_interval_t seconds) {
  // Taken before the monitor is entered, so time spent getting in counts towards the limit.
  const qk_absolute_time_t entry = data::IQKDate::Now();
  QKSynchronized lock(this);
  while (alive_) {
    // Recomputed after each wake-up: of 5 seconds, a wake-up after 2 leaves 3. A NaN limit ends
    // the loop at once.
    const qk_time_interval_t remaining = entry + seconds - data::IQKDate::Now();
    if (!(remaining > 0)) break;
    lock.WaitFor(remaining);
  }
}

void Thread::Join() {
  QKSynchronized lock(this);
  if (IsCallingThread()) return;
  while (alive_) lock.Wait();
}

void Thread::JoinUntilThreadTerminates() {
  QKSynchronized lock(this);
  if (IsCallingThread()) return;
  while (alive_) lock.Wait();
  // Only a joinable thread that Spawn started, and only once.
  if (joinable_ && !joined_ && handle_ != pthread_t{}) {
    // The monitor is still held, so a second caller gets in only after joined_ is set and skips
    // the join.
    PThread::join(handle_);
    joined_ = true;
  }
}

void Thread::TlsFinalize() {
  {
    QKSynchronized lock(this);
    // Changed and announced under the monitor, so a waiter cannot miss the wake-up between its
    // test of alive_ and its wait.
    alive_ = false;
    lock.NotifyAll();
  }
  // Comes after the monitor scope, because it may destroy the object.
  Release();
}

}  // namespace thread
}  // namespace qkfoundation
