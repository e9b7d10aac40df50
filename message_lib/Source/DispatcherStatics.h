#ifndef KESTRO_DISPATCHERSTATICS_H
#define KESTRO_DISPATCHERSTATICS_H

#include <atomic>
#include <cstdint>
#include <string>

#include "thread/QKMutex.h"

namespace ostrel {
namespace kestro {
namespace impl {

class KestroMessageDispatcher;

// The process-wide state that the dispatcher's parts share. It is made when
// the library is loaded and never destroyed: a host may end the process
// while the receive thread still routes an event through these locks.
struct DispatcherStatics {
  DispatcherStatics();
  DispatcherStatics(const DispatcherStatics &) = delete;
  DispatcherStatics &operator=(const DispatcherStatics &) = delete;

  // The one set of the process.
  static DispatcherStatics &Get();

  // Recursive, made in this order. Configuration, the dispatcher pointer
  // and the reference count (take it through InitLock). The listener and
  // callback sets have a lock of their own in each dispatcher.
  qkfoundation::thread::QKMutex initMutex;
  // Sends to the broker, for their whole exchange, and the sequence counter.
  qkfoundation::thread::QKMutex sendMutex;
  // The endpoint cache and the host's own endpoint.
  qkfoundation::thread::QKMutex endPointMutex;

  // Guarded by initMutex; the texts never change once configured is set.
  std::string appId;
  std::string appVersion;
  bool configured = false;
  // Written under initMutex.
  std::atomic<KestroMessageDispatcher *> dispatcher{nullptr};
  int64_t dispatcherRefCount = 0;
  // Guarded by sendMutex: the last sequence id handed out.
  uint64_t sequenceId = 0;
};

}  // namespace impl
}  // namespace kestro
}  // namespace ostrel

#endif  // KESTRO_DISPATCHERSTATICS_H
