#pragma once

#include <cstddef>
#include <cstdint>

#include "base/IQKBase.h"

namespace qkfoundation {
class IQKType;

namespace base {
class IQKAllocator;

// The per-thread stack of pools that hold deferred releases. All static
// operations act on the calling thread.
class IQKAutoReleasePool {
 public:
  class IVisitor : public IQKBase {
   public:
    // True to go on, false to stop the walk.
    virtual bool Accept(IQKType *object) = 0;
  };

  virtual ~IQKAutoReleasePool();
  // Ends the pool that Create returned, on the same thread.
  virtual void Dispose() = 0;

  static IQKAutoReleasePool *Create();
  // `size` bytes from `allocator`, valid until the current pool is drained.
  static void *TempMemory(std::size_t size, IQKAllocator *allocator);
  static int32_t Level();
  static int32_t Count();
  static void Traverse(IVisitor &visitor);
  static bool Contains(IQKType *object);
  static void Dump();
};

}  // namespace base
}  // namespace qkfoundation
