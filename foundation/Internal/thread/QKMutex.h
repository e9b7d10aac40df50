#pragma once

#include "__posix__/PThread.h"

namespace qkfoundation {
namespace thread {

// A mutex of a type chosen at construction, with the holder's lock depth.
// Lock and unlock throw the errno-mapped system error.
class QKMutex {
 public:
  // The system's types by name: glibc and other systems number them
  // differently.
  static constexpr int kRecursive = PTHREAD_MUTEX_RECURSIVE;
  static constexpr int kErrorCheck = PTHREAD_MUTEX_ERRORCHECK;
  static constexpr int kNormal = PTHREAD_MUTEX_NORMAL;

  explicit QKMutex(int type);
  // Destroys the mutex; the result is ignored.
  ~QKMutex();
  QKMutex(const QKMutex &) = delete;
  QKMutex &operator=(const QKMutex &) = delete;

  void Lock();
  // Takes the mutex only when it is free, or held by the caller and
  // recursive; false without waiting otherwise (the holder of an
  // error-checking or normal mutex gets false too).
  bool TryLock();
  void Unlock();

  // The holder's nesting depth; 0 when nobody holds it.
  int Depth() const { return depth_; }
  // The system mutex, for callers that lock it without the depth.
  pthread_mutex_t *Handle() { return &mutex_; }

 private:
  int depth_;
  pthread_mutex_t mutex_;
};

}  // namespace thread
}  // namespace qkfoundation
