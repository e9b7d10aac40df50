#pragma once

#include <cstddef>
#include <cstdint>

#include "base/IQKAutoReleasePool.h"
#include "thread/TLS.h"

namespace qkfoundation {
namespace base {

// The pool behind IQKAutoReleasePool, installed in the pool field of the
// thread's TLS record. Allocated with the standard allocator.
class AutoReleasePool final : public IQKAutoReleasePool, public thread::TLS::Base {
 public:
  static constexpr int kSlotsPerBlock = 127;

  struct Block {
    Block *older;  // null for the pool's first block
    IQKType *slots[kSlotsPerBlock];
  };
  static_assert(sizeof(Block) == 1024, "a pool block is 1,024 bytes");

  explicit AutoReleasePool(AutoReleasePool *parent);
  // Pools come and go with every request and reply, and their size is of the
  // slow kind for the system allocator: the storage of a thread's last
  // deleted pools is kept in its record for the next ones.
  static void *operator new(std::size_t size);
  static void operator delete(void *block) noexcept;
  // Drains the pool and every pool stacked above it, then installs the
  // parent (or nothing) as the thread's current pool.
  ~AutoReleasePool() override;
  void Dispose() override;
  // Thread exit: drains every pool of the thread, not only the current one.
  void TlsFinalize() override;

  // IQKType::AutoRelease of a counted object: into the calling thread's
  // current pool; any failure ends the process.
  static void AutoRelease(IQKType *object) noexcept;
  // The thread's current pool, or null.
  static AutoReleasePool *Current(thread::TLS *tls);
  // Puts the object into the pool; releases it at once during a drain.
  void Add(IQKType *object);

  bool IsActive() const { return active_; }
  // Create on the idle bottom pool.
  void Reactivate() { active_ = true; }
  uint32_t ObjectCount() const { return count_; }
  // Level of this pool on its thread's stack (1 for the bottom pool).
  int32_t Depth() const;
  void Traverse(IVisitor &visitor) const;

 private:
  // Stops taking objects (later ones are released at once), drains the
  // pools above this one and then this one.
  void Drain(thread::TLS *tls);
  void Reset();
  // Deletes every pool stacked above this one on the thread, newest first.
  void PopAbove(thread::TLS *tls);

  uint32_t count_ = 0;
  int16_t fill_ = 0;
  bool active_ = true;
  Block *block_;
  AutoReleasePool *parent_;
  Block first_;
};

}  // namespace base
}  // namespace qkfoundation
