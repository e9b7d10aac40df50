#pragma once

#include <atomic>

namespace qkfoundation {
namespace impl {

// A spin lock for very short critical sections. Constant-initialised (and
// all-zero when unlocked), so it works in zero-initialised static storage
// before any constructor has run.
class QKSpinLock {
 public:
  constexpr QKSpinLock() noexcept = default;
  QKSpinLock(const QKSpinLock &) = delete;
  QKSpinLock &operator=(const QKSpinLock &) = delete;

  void Lock() noexcept {
    while (flag_.test_and_set(std::memory_order_acquire)) {
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
  }
  bool TryLock() noexcept {
    return !flag_.test_and_set(std::memory_order_acquire);
  }
  void Unlock() noexcept {
    flag_.clear(std::memory_order_release);
  }

 private:
  std::atomic_flag flag_ = ATOMIC_FLAG_INIT;
};

// Holds a QKSpinLock for a scope.
class QKSpinLocker {
 public:
  explicit QKSpinLocker(QKSpinLock &lock) noexcept : lock_(lock) { lock_.Lock(); }
  ~QKSpinLocker() { lock_.Unlock(); }
  QKSpinLocker(const QKSpinLocker &) = delete;
  QKSpinLocker &operator=(const QKSpinLocker &) = delete;

 private:
  QKSpinLock &lock_;
};

}  // namespace impl
}  // namespace qkfoundation
