#pragma once

#include <cstddef>

namespace qkfoundation {
namespace base {

// The heap of the Malloc allocator as plain functions.
class QKMalloc {
 public:
  // A zero-filled block, as calloc(size, 1); throws QKOutOfMemory unless
  // size is 0.
  static void *Malloc(std::size_t size);
  static void Free(void *block);
  // Frees `block` and returns null for a size of 0; throws QKOutOfMemory,
  // leaving `block` valid.
  static void *Realloc(void *block, std::size_t size);
};

}  // namespace base
}  // namespace qkfoundation
