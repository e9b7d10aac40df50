#ifndef KESTRO_INITLOCK_H
#define KESTRO_INITLOCK_H

namespace ostrel {
namespace kestro {
namespace impl {

class KestroMessageDispatcher;

// Holds the configuration lock (DispatcherStatics::initMutex) for a scope.
//
// A host thread simply waits for it. A listener on the receive thread waits
// only while the holder is not tearing that receive thread's dispatcher
// down: such a holder waits, lock held, for this very thread to end, so the
// listener gives up instead (Held() is false) and the two cannot deadlock.
class InitLock {
 public:
  // A failure of the system mutex throws its system error.
  InitLock();
  // A failure to release ends the process.
  ~InitLock();
  InitLock(const InitLock &) = delete;
  InitLock &operator=(const InitLock &) = delete;

  bool Held() const { return m_held; }

  // For its lifetime the holder of the lock tears `dispatcher` down and
  // waits for its receive thread.
  class TearDown {
   public:
    explicit TearDown(KestroMessageDispatcher *dispatcher);
    ~TearDown();
    TearDown(const TearDown &) = delete;
    TearDown &operator=(const TearDown &) = delete;
  };

 private:
  bool m_held;
};

}  // namespace impl
}  // namespace kestro
}  // namespace ostrel

#endif  // KESTRO_INITLOCK_H
