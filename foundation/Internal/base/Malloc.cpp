/*
 * Forwards to QKMalloc: failure throws QKOutOfMemory, and reallocating a block to 0 bytes frees it
 * and returns null.
 */
#include "base/Malloc.h"

#include "base/QKMalloc.h"

namespace qkfoundation {
namespace base {

void *Malloc::Allocate(std::size_t size) {
  return QKMalloc::Malloc(size);
}

void Malloc::Deallocate(void *block) {
  QKMalloc::Free(block);
}

void *Malloc::Reallocate(void *block, std::size_t size) {
  return QKMalloc::Realloc(block, size);
}

}  // namespace base
}  // namespace qkfoundation
