#pragma once

#include <cstddef>

namespace qkfoundation {
namespace base {

// Tags that pick an allocation form of QKMemory.
struct zerofill_t {
  explicit zerofill_t() = default;
};
struct immortal_t {
  explicit immortal_t() = default;
};
// Promise that a block came from the malloc family (malloc, calloc, realloc,
// posix_memalign, QKMalloc, the Malloc and VMAlloc allocators): the object
// built in it is freed with free().
struct mallocblock_t {
  explicit mallocblock_t() = default;
};
inline constexpr zerofill_t zerofill{};
inline constexpr immortal_t immortal{};
inline constexpr mallocblock_t mallocblock{};

// The allocation base of every counted object. The forms only provide
// storage; IQKType's constructor writes the count of 1, and immortal objects
// are marked after construction (see QKMakeImmortal), because the compiler
// may discard stores made into the storage before the constructor runs.
class QKMemory {
 public:
  // malloc(size); throws QKOutOfMemory.
  static void *operator new(std::size_t size);
  // QKMalloc::Malloc(size + extra): the object plus `extra` zeroed trailing bytes;
  // throws QKOutOfMemory, also when size + extra would wrap.
  static void *operator new(std::size_t size, std::size_t extra, zerofill_t);
  // The caller's heap block `where`, which the object owns from now on.
  static void *operator new(std::size_t size, void *where, mallocblock_t);
  // The caller's static buffer `where`; the object is never freed.
  static void *operator new(std::size_t size, void *where, immortal_t) noexcept;
  // A plain placement form would let a stack or static buffer reach free().
  static void *operator new(std::size_t size, void *where) = delete;

  static void operator delete(void *block) noexcept;
  // Called only when a constructor throws.
  static void operator delete(void *block, std::size_t extra, zerofill_t) noexcept;
  static void operator delete(void *block, void *where, mallocblock_t) noexcept;
  static void operator delete(void *block, void *where, immortal_t) noexcept;
};

}  // namespace base
}  // namespace qkfoundation
