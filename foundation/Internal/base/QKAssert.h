#pragma once

#include <cstddef>

#include "util/QKRange.h"

namespace qkfoundation {
namespace base {

// The never-returning failure paths of the foundation's argument checks,
// with the inline checks that call them.
class QKAssert {
 public:
  [[noreturn]] static void BailNullPtr();
  // length < 0: QKIllegalArgument "length < 0"; otherwise QKNullPtr.
  [[noreturn]] static void BailBlock(long length, const void *block);
  // QKIllegalArgument "size < 0".
  [[noreturn]] static void BailSize(long size);
  // QKOutOfRange for index in [0, count).
  [[noreturn]] static void BailBounds(long index, unsigned long count);
  // QKOutOfRange at the range's end when its location is below the count,
  // else at its location.
  [[noreturn]] static void BailBounds(const util::QKRange &range, unsigned long count);

  static void CheckNotNull(const void *pointer) {
    if (!pointer) BailNullPtr();
  }
  static void CheckBlock(long length, const void *block) {
    if (length != 0 && (length < 0 || !block)) BailBlock(length, block);
  }
  static void CheckSize(long size) {
    if (size < 0) BailSize(size);
  }
  static void CheckIndex(long index, unsigned long count) {
    if (static_cast<unsigned long>(index) >= count) BailBounds(index, count);
  }
  static void CheckRange(const util::QKRange &range, unsigned long count) {
    if (!range.FitsIn(count)) BailBounds(range, count);
  }
};

}  // namespace base
}  // namespace qkfoundation
