/*
 * Turns failed argument checks into exceptions, kept out of line so that the inline checks stay
 * small.
 */
#include "base/QKAssert.h"

#include "base/QKExceptions.h"

namespace qkfoundation {
namespace base {

void QKAssert::BailNullPtr() {
  QKNullPtr::Throw();
}

void QKAssert::BailBlock(long length, const void *) {
  // A negative length is reported first, even when the block is null too.
  if (length < 0) QKIllegalArgument::Throw("length < 0");
  QKNullPtr::Throw();
}

void QKAssert::BailSize(long) {
  QKIllegalArgument::Throw("size < 0");
}

void QKAssert::BailBounds(long index, unsigned long count) {
  QKOutOfRange::Throw(index, util::QKRange{0, count});
}

void QKAssert::BailBounds(const util::QKRange &range, unsigned long count) {
  // With count 10, {8, 5} reports index 13 and {12, 1} reports 12.
  const uint64_t index = range.location < count ? range.location + range.length : range.location;
  QKOutOfRange::Throw(static_cast<long>(index), util::QKRange{0, count});
}

}  // namespace base
}  // namespace qkfoundation
