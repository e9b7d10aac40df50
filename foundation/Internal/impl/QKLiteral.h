#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "impl/QKASCIIWrapper.h"
#include "impl/QKSpinLock.h"

namespace qkfoundation {
namespace impl {

// An interned literal: an immortal ASCII wrapper living in a slot of the
// literal cache. Copy() returns the literal itself.
class QKLiteral : public QKASCIIWrapper {
 public:
  QKLiteral(const char *text, int length) : QKASCIIWrapper(text, length) {}
  ~QKLiteral() override;
  QKLiteral *Copy() override { return this; }
};

// The process-wide table of literals. It is constant-initialised (every
// member has a constant initialiser) and has a trivial destructor, so it works
// from the first static initialiser that runs to the end of the process. The
// spin lock is held only for a probe and an insertion.
class QKLiteralCache {
 public:
  static constexpr int kSlots = 512;
  // Three quarters of the slots, so a probe always meets a free slot.
  static constexpr int kMaxLiterals = 384;

  constexpr QKLiteralCache() = default;

  static QKLiteralCache &Instance();

  data::IQKString *MakeLiteral(const char *text, std::size_t length);
  int Count() const { return count_.load(std::memory_order_relaxed); }

 private:
  struct Slot {
    alignas(QKLiteral) unsigned char storage[sizeof(QKLiteral)] = {};
  };

  // Builds the literal in a free slot; called with the lock held, returns
  // with it released.
  data::IQKString *Add(int slot, const char *text, std::size_t length);

  QKSpinLock lock_;
  std::atomic<int32_t> count_{0};
  // Set once the table overran: the fatal path may still intern the few
  // texts it logs, in the slots beyond the limit.
  std::atomic<bool> overrun_{false};
  // Null while the slot is free.
  QKLiteral *literals_[kSlots] = {};
  Slot slots_[kSlots] = {};
};

}  // namespace impl
}  // namespace qkfoundation
