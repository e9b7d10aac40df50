#include "base/QKMalloc.h"

#include <cstdlib>

#include "base/QKExceptions.h"

namespace qkfoundation {
namespace base {

void *QKMalloc::Malloc(std::size_t size) {
  void *block = std::calloc(size, 1);
  if (!block && size != 0) QKOutOfMemory::Throw();
  return block;
}

void QKMalloc::Free(void *block) {
  std::free(block);
}

void *QKMalloc::Realloc(void *block, std::size_t size) {
  if (block && size == 0) {
    std::free(block);
    return nullptr;
  }
  void *resized = std::realloc(block, size);
  if (!resized) QKOutOfMemory::Throw();
  return resized;
}

}  // namespace base
}  // namespace qkfoundation
