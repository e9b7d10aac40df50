/*
 * Ties a scope to the pooled monitor record of an address: the constructor enters it, the
 * destructor leaves it, and the operations between act on its condition. The record stays bound to
 * the address during a wait, because this scope still counts as a user. Each operation runs under
 * QKProtector with its own signature as the label.
 */
#include "thread/QKSynchronized.h"

#include "impl/QKProtector.h"
#include "thread/IQKMonitor.h"

namespace qkfoundation {
namespace thread {

using impl::QKProtector;

QKSynchronized::QKSynchronized(const void *object) : record_(IQKMonitor::Enter(object)) {}

QKSynchronized::~QKSynchronized() {
  IQKMonitor::Leave(record_);
}

void QKSynchronized::Wait() {
  if (!record_) return;
  QKProtector::Protect("void qkfoundation::thread::QKSynchronized::Wait()",
                       [this] { record_->OS().Wait(); });
}

void QKSynchronized::WaitFor(qk_time_interval_t seconds) {
  if (!record_) return;
  QKProtector::Protect(
      "void qkfoundation::thread::QKSynchronized::WaitFor(qkfoundation::qk_time_interval_t)",
      [this, seconds] { record_->OS().WaitFor(seconds); });
}

void QKSynchronized::WaitUntil(qk_absolute_time_t when) {
  if (!record_) return;
  QKProtector::Protect(
      "void qkfoundation::thread::QKSynchronized::WaitUntil(qkfoundation::qk_absolute_time_t)",
      [this, when] { record_->OS().WaitUntil(when); });
}

// Scopes on one address share one condition, so the thread woken may be waiting for something
// else; use NotifyAll when the waiters' conditions differ.
void QKSynchronized::Notify() {
  if (!record_) return;
  QKProtector::Protect("void qkfoundation::thread::QKSynchronized::Notify()",
                       [this] { record_->OS().Notify(); });
}

void QKSynchronized::NotifyAll() {
  if (!record_) return;
  QKProtector::Protect("void qkfoundation::thread::QKSynchronized::NotifyAll()",
                       [this] { record_->OS().NotifyAll(); });
}

}  // namespace thread
}  // namespace qkfoundation
