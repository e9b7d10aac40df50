#include "thread/IQKMonitor.h"

#include <cerrno>

#include "impl/QKProtector.h"
#include "impl/QKSpinLock.h"
#include "system/PosixError.h"

namespace qkfoundation {
namespace thread {
namespace {

// Guards the list and every record's bound address and use count; held only
// for the walk, a binding or an unbinding, never while a mutex is taken.
// Constant-initialised, so monitors work during static initialisation.
impl::QKSpinLock g_poolLock;
IQKMonitor *g_head = nullptr;

constexpr int kInitialRecords = 5;

}  // namespace

void IQKMonitor::LazyInitialize() {
  for (int i = 0; i < kInitialRecords; ++i) {
    IQKMonitor *record = new IQKMonitor;
    record->next_ = g_head;
    g_head = record;
  }
}

IQKMonitor *IQKMonitor::Find(const void *object) {
  impl::QKSpinLocker lock(g_poolLock);
  if (!g_head) LazyInitialize();
  IQKMonitor *free = nullptr;
  for (IQKMonitor *record = g_head; record; record = record->next_) {
    if (record->object_ == object) {
      ++record->useCount_;
      return record;
    }
    if (!free && !record->object_) free = record;
  }
  if (!free) {
    free = new IQKMonitor;
    free->next_ = g_head;
    g_head = free;
  }
  free->os_.Renew();
  free->object_ = object;
  free->useCount_ = 1;
  return free;
}

IQKMonitor *IQKMonitor::Enter(const void *object) {
  if (!object) return nullptr;
  return impl::QKProtector::Protect(
      "static qkfoundation::thread::IQKMonitor *qkfoundation::thread::IQKMonitor::Enter(const "
      "void *)",
      [object] {
        IQKMonitor *record = Find(object);
        record->os_.Aquire();
        return record;
      });
}

void IQKMonitor::Leave(IQKMonitor *record) noexcept {
  if (!record) return;
  impl::QKProtector::Protect("qkfoundation::thread::QKSynchronized::~QKSynchronized()", [=] {
    bool held = false;
    {
      impl::QKSpinLocker lock(g_poolLock);
      held = record->useCount_ > 0;
    }
    // Leaving a record nobody entered: the unlock of a mutex not held.
    if (!held) system::PosixError::Throw("pthread_mutex_unlock", EPERM);
    // The mutex goes before the binding: an unbound record may be bound to
    // another address at once, and its mutex must then be free.
    record->os_.Release();
    impl::QKSpinLocker lock(g_poolLock);
    // Unbound only when no scope holds, enters or waits on it any more.
    if (--record->useCount_ == 0) record->object_ = nullptr;
  });
}

}  // namespace thread
}  // namespace qkfoundation
