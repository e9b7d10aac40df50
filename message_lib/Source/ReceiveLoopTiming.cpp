#include "ReceiveLoopTiming.h"

#include <atomic>

namespace ostrel {
namespace kestro {
namespace servicemgr {

using qkfoundation::qk_time_interval_t;

namespace {

std::atomic<ReceiveLoopTiming *> g_current{nullptr};

// Never destroyed: a receive thread may still ask while the process exits.
ReceiveLoopTiming &Default() {
  static ReceiveLoopTiming *const timing = new ReceiveLoopTiming;
  return *timing;
}

}  // namespace

ReceiveLoopTiming::~ReceiveLoopTiming() = default;

void ReceiveLoopTiming::PassBegins(bool, qk_time_interval_t) {}

qk_time_interval_t ReceiveLoopTiming::BackOff(qk_time_interval_t requested) {
  return requested;
}

ReceiveLoopTiming &ReceiveLoopTiming::Current() {
  ReceiveLoopTiming *timing = g_current.load();
  return timing ? *timing : Default();
}

void ReceiveLoopTiming::Set(ReceiveLoopTiming *timing) {
  g_current.store(timing);
}

}  // namespace servicemgr
}  // namespace kestro
}  // namespace ostrel
