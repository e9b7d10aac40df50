#pragma once

// Replaces the program's allocation functions so that one chosen allocation
// of the calling thread fails with std::bad_alloc. It defines them: exactly
// one source file of a test program includes it.

#include <cstdlib>
#include <new>

namespace failingallocations {

// Allocations of this thread left before the one that fails; negative: none
// fails. Only that one fails, so the paths that catch a failure and go on
// run too. Other threads are untouched.
inline thread_local long t_allocationsBeforeFailure = -1;
// Set when that allocation failed.
inline thread_local bool t_failed = false;

inline void *Allocate(std::size_t size) {
  if (t_allocationsBeforeFailure == 0) {
    t_allocationsBeforeFailure = -1;
    t_failed = true;
    throw std::bad_alloc();
  }
  if (t_allocationsBeforeFailure > 0) --t_allocationsBeforeFailure;
  if (void *memory = std::malloc(size ? size : 1)) return memory;
  throw std::bad_alloc();
}

}  // namespace failingallocations

void *operator new(std::size_t size) {
  return failingallocations::Allocate(size);
}
void *operator new[](std::size_t size) {
  return failingallocations::Allocate(size);
}
void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
  try {
    return failingallocations::Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept {
  try {
    return failingallocations::Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void *memory) noexcept {
  std::free(memory);
}
void operator delete[](void *memory) noexcept {
  std::free(memory);
}
void operator delete(void *memory, std::size_t) noexcept {
  std::free(memory);
}
void operator delete[](void *memory, std::size_t) noexcept {
  std::free(memory);
}
void operator delete(void *memory, const std::nothrow_t &) noexcept {
  std::free(memory);
}
void operator delete[](void *memory, const std::nothrow_t &) noexcept {
  std::free(memory);
}
