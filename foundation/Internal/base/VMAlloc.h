#pragma once

#include "base/IQKAllocator.h"

namespace qkfoundation {
namespace base {

// Page-aligned, uncleared blocks; see IQKAllocator::VM_Allocator().
class VMAlloc : public IQKAllocator {
 public:
  void *Allocate(std::size_t size) override;
  void Deallocate(void *block) override;
  // Always throws QKUnsupportedOperation; the block stays valid.
  void *Reallocate(void *block, std::size_t size) override;
};

}  // namespace base
}  // namespace qkfoundation
