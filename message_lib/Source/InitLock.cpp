#include "InitLock.h"

#include <cstdint>
#include <new>

#include "DispatcherStatics.h"
#include "RoutingScope.h"
#include "thread/QKSynchronized.h"

namespace ostrel {
namespace kestro {
namespace impl {

using qkfoundation::thread::QKSynchronized;

namespace {

// What a receive thread waiting for the lock watches, under the monitor of
// this record: the generation changes whenever the lock is released or a
// tear-down begins or ends.
struct LockEvents {
  uint64_t generation = 0;
  KestroMessageDispatcher *tearingDown = nullptr;
};

LockEvents &Events() {
  // Never destroyed, like the lock itself.
  alignas(LockEvents) static unsigned char storage[sizeof(LockEvents)];
  static LockEvents *const events = new (storage) LockEvents;
  return *events;
}

void Announce(KestroMessageDispatcher *tearingDown) {
  LockEvents &events = Events();
  QKSynchronized monitor(&events);
  events.tearingDown = tearingDown;
  ++events.generation;
  monitor.NotifyAll();
}

}  // namespace

InitLock::InitLock() : m_held(false) {
  DispatcherStatics &statics = DispatcherStatics::Get();
  KestroMessageDispatcher *routing = RoutingScope::Current();
  if (!routing) {
    statics.initMutex.Lock();
    m_held = true;
    return;
  }
  // The lock is only tried while the monitor is held, and every release and
  // every tear-down changes the generation under it: no change is missed.
  LockEvents &events = Events();
  QKSynchronized monitor(&events);
  for (;;) {
    const uint64_t seen = events.generation;
    if (statics.initMutex.TryLock()) {
      m_held = true;
      return;
    }
    if (events.tearingDown == routing) return;
    while (events.generation == seen) monitor.Wait();
  }
}

InitLock::~InitLock() {
  if (!m_held) return;
  DispatcherStatics::Get().initMutex.Unlock();
  LockEvents &events = Events();
  QKSynchronized monitor(&events);
  ++events.generation;
  monitor.NotifyAll();
}

InitLock::TearDown::TearDown(KestroMessageDispatcher *dispatcher) {
  Announce(dispatcher);
}

InitLock::TearDown::~TearDown() {
  Announce(nullptr);
}

}  // namespace impl
}  // namespace kestro
}  // namespace ostrel
