#pragma once

#include "thread/QKMutex.h"

namespace qkfoundation {
namespace thread {

// Holds a QKMutex for a scope. Taking it throws the system error; a failure
// to release it ends the process (the destructor cannot throw).
class QKMutexLock {
 public:
  explicit QKMutexLock(QKMutex &mutex) : mutex_(mutex) { mutex_.Lock(); }
  ~QKMutexLock() { mutex_.Unlock(); }
  QKMutexLock(const QKMutexLock &) = delete;
  QKMutexLock &operator=(const QKMutexLock &) = delete;

 private:
  QKMutex &mutex_;
};

}  // namespace thread
}  // namespace qkfoundation
