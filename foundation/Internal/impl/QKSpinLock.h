#pragma once

#include <atomic>
#include <thread>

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
    while (held_.exchange(true, std::memory_order_acquire)) {
      // Waits reading, not writing, the flag; and as a holder that lost its
      // processor keeps the lock for a whole time slice, a waiter lets it
      // run after a short spin.
      for (int spins = 0; held_.load(std::memory_order_relaxed); ++spins) {
        if (spins < kSpinsBeforeYield) {
#if defined(__x86_64__) || defined(__i386__)
          __builtin_ia32_pause();
#endif
        } else {
          std::this_thread::yield();
        }
      }
    }
  }
  bool TryLock() noexcept {
    return !held_.exchange(true, std::memory_order_acquire);
  }
  void Unlock() noexcept {
    held_.store(false, std::memory_order_release);
  }

 private:
  static constexpr int kSpinsBeforeYield = 100;
  std::atomic<bool> held_{false};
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
