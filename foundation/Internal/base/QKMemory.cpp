/*
 * Provides storage for counted objects from the malloc family or from the caller. One plain
 * operator delete, calling free, therefore serves every form but the immortal one, whose objects
 * are never deleted.
 */
#include "base/QKMemory.h"

#include <cstdlib>

#include "base/QKAssert.h"
#include "base/QKExceptions.h"
#include "base/QKMalloc.h"

namespace qkfoundation {
namespace base {

void *QKMemory::operator new(std::size_t size) {
  void *block = std::malloc(size);
  if (!block) QKOutOfMemory::Throw();
  return block;
}

void *QKMemory::operator new(std::size_t size, std::size_t extra, zerofill_t) {
  // Compared by subtraction because the sum could wrap: size 48 with extra SIZE_MAX - 47 would add
  // up to 0.
  if (extra > SIZE_MAX - size) QKOutOfMemory::Throw();
  return QKMalloc::Malloc(size + extra);  // never 0 bytes: the object has a size
}

void *QKMemory::operator new(std::size_t, void *where, mallocblock_t) {
  // Checked here because a new-expression does not test the result of a throwing operator new
  // before constructing.
  if (!where) QKAssert::BailNullPtr();
  return where;
}

void *QKMemory::operator new(std::size_t, void *where, immortal_t) noexcept {
  return where;
}

void QKMemory::operator delete(void *block) noexcept {
  std::free(block);
}

void QKMemory::operator delete(void *block, std::size_t, zerofill_t) noexcept {
  std::free(block);
}

// A constructor that throws leaves the block with its caller.
void QKMemory::operator delete(void *, void *, mallocblock_t) noexcept {}

void QKMemory::operator delete(void *, void *, immortal_t) noexcept {}

}  // namespace base
}  // namespace qkfoundation
