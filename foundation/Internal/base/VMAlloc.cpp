/*
 * Hands out page-aligned blocks and gives them back with std::free, so the page helper must return
 * memory that free accepts.
 */
#include "base/VMAlloc.h"

#include <cstdlib>

#include "__posix__/QKPageMemory.h"
#include "base/QKExceptions.h"

namespace qkfoundation {
namespace base {

void *VMAlloc::Allocate(std::size_t size) {
  void *block = impl::QKPageAlignedAlloc(size);
  // A null block for size 0 is passed on to the caller.
  if (!block && size != 0) QKOutOfMemory::Throw();
  return block;
}

void VMAlloc::Deallocate(void *block) {
  std::free(block);
}

void *VMAlloc::Reallocate(void *, std::size_t) {
  QKUnsupportedOperation::Throw(
      "%s", "virtual void *qkfoundation::base::VMAlloc::Reallocate(void *, size_t)");
}

}  // namespace base
}  // namespace qkfoundation
