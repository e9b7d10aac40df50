/*
 * Wraps a system mutex and counts the holder's nesting.
 */
#include "thread/QKMutex.h"

#include "__posix__/PThread.h"

namespace qkfoundation {
namespace thread {

QKMutex::QKMutex(int type) : depth_(0) {
  posix::PThread::mutex_init(&mutex_, type);
}

QKMutex::~QKMutex() {
  posix::PThread::mutex_destroy(&mutex_);
}

void QKMutex::Lock() {
  posix::PThread::mutex_lock(&mutex_);
  // Counted only once the mutex is held, and uncounted before it is given up, so the mutex itself
  // guards depth_.
  ++depth_;
}

bool QKMutex::TryLock() {
  if (!posix::PThread::mutex_trylock(&mutex_)) return false;
  ++depth_;
  return true;
}

void QKMutex::Unlock() {
  --depth_;
  posix::PThread::mutex_unlock(&mutex_);
}

}  // namespace thread
}  // namespace qkfoundation
