#pragma once

#include <cstddef>

#include "base/IQKType.h"

namespace qkfoundation {
namespace base {

// Raw memory. A block goes back to the allocator that gave it.
class IQKAllocator : public IQKType {
 public:
  virtual void *Allocate(std::size_t size) = 0;
  virtual void Deallocate(void *block) = 0;
  virtual void *Reallocate(void *block, std::size_t size) = 0;

  // Immortal singletons; never released by the caller.
  static IQKAllocator *Malloc();        // zero-filled heap blocks
  static IQKAllocator *VM_Allocator();  // page-aligned blocks for large buffers
};

}  // namespace base
}  // namespace qkfoundation
