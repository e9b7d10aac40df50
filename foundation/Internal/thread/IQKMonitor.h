#pragma once

#include <cstdint>

#include "thread/Monitor_os.h"

namespace qkfoundation {
namespace thread {

// A record of the process-wide monitor pool, bound on demand to the address
// being synchronised and unbound when no scope holds, enters or waits on it.
// Records are never freed: a thread still running at exit may be between
// leaving a record's mutex and unbinding it.
class IQKMonitor {
 public:
  // Finds or binds the record of `object` and enters it; null for null. A
  // failure ends the process.
  static IQKMonitor *Enter(const void *object);
  // Leaves a record that Enter returned (null: nothing). A failure ends the
  // process.
  static void Leave(IQKMonitor *record) noexcept;

  Monitor_os &OS() { return os_; }

 private:
  IQKMonitor() = default;
  IQKMonitor(const IQKMonitor &) = delete;
  IQKMonitor &operator=(const IQKMonitor &) = delete;

  // Under the pool's spin lock: the record bound to `object`, else the free
  // record nearest the head, else a new one; its use count raised.
  static IQKMonitor *Find(const void *object);
  // Five free records for an empty pool.
  static void LazyInitialize();

  IQKMonitor *next_ = nullptr;
  const void *object_ = nullptr;
  uint32_t useCount_ = 0;
  Monitor_os os_;
};

}  // namespace thread
}  // namespace qkfoundation
