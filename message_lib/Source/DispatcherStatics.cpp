#include "DispatcherStatics.h"

#include <new>

namespace ostrel {
namespace kestro {
namespace impl {

using qkfoundation::thread::QKMutex;

DispatcherStatics::DispatcherStatics()
    : initMutex(QKMutex::kRecursive),
      sendMutex(QKMutex::kRecursive),
      endPointMutex(QKMutex::kRecursive) {}

DispatcherStatics &DispatcherStatics::Get() {
  // Placed in storage of its own and never destroyed (no exit-time
  // destructor runs while a receive thread may still use it).
  alignas(DispatcherStatics) static unsigned char storage[sizeof(DispatcherStatics)];
  static DispatcherStatics *const statics = new (storage) DispatcherStatics;
  return *statics;
}

namespace {

// Made when the library is loaded, before any host call.
[[maybe_unused]] const DispatcherStatics &g_madeAtLoad = DispatcherStatics::Get();

}  // namespace

}  // namespace impl
}  // namespace kestro
}  // namespace ostrel
