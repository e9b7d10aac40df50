#include "base/QKMalloc.h"

#include <cstdlib>
#include <cstring>

#include "base/QKExceptions.h"

namespace qkfoundation {
namespace base {

namespace {

constexpr std::size_t kSmallBlock = 1024;

// Out of line, so that the compiler cannot merge malloc and memset back into
// calloc.
__attribute__((noinline)) void Clear(void *block, std::size_t size) {
  std::memset(block, 0, size);
}

void *ZeroFilled(std::size_t size) {
  // glibc's calloc never takes a block from the thread's cache of freed small
  // blocks, so small blocks are taken with malloc and cleared here.
  if (size == 0 || size > kSmallBlock) return std::calloc(size, 1);
  void *block = std::malloc(size);
  if (block) Clear(block, size);
  return block;
}

}  // namespace

void *QKMalloc::Malloc(std::size_t size) {
  void *block = ZeroFilled(size);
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
