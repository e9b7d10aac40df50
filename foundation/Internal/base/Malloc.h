#pragma once

#include "base/IQKAllocator.h"

namespace qkfoundation {
namespace base {

// Zero-filled heap blocks (calloc); see IQKAllocator::Malloc().
class Malloc : public IQKAllocator {
 public:
  void *Allocate(std::size_t size) override;
  void Deallocate(void *block) override;
  void *Reallocate(void *block, std::size_t size) override;
};

}  // namespace base
}  // namespace qkfoundation
