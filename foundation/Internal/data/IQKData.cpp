/*
 * Gives byte blocks their equality, hash, description and copying out, built on BytePtr and Length
 * alone, and offers factories that wrap a caller's block without copying it. Wrap is the
 * autoreleased form of CreateWrapper. Equal blocks have equal hashes, since Hash depends only on
 * the length and leading bytes, which Equals compares too.
 */
#include "data/IQKData.h"

#include <cstring>

#include "base/IQKAllocator.h"
#include "base/QKAssert.h"
#include "data/DataWrapper.h"
#include "data/IQKStringAppender.h"

namespace qkfoundation {
namespace data {
namespace {

// Block check of the data factories: a length that is negative as a signed
// value, or a null block with a non-zero length, fails.
void CheckBlock(const void *bytes, std::size_t length) {
  base::QKAssert::CheckBlock(static_cast<long>(length), bytes);
}

}  // namespace

bool IQKData::Equals(IQKType *other) {
  if (other == this) return true;
  auto *data = dynamic_cast<IQKData *>(other);
  if (!data) return false;
  const uint64_t length = Length();
  if (data->Length() != length) return false;
  // An empty block may have a null pointer, which memcmp must not be given.
  return length == 0 || std::memcmp(BytePtr(), data->BytePtr(), length) == 0;
}

// ELF hash of the first 16 bytes at most.
uint32_t IQKData::Hash() {
  const uint64_t length = Length();
  const uint8_t *bytes = BytePtr();
  const uint64_t hashed = length < 16 ? length : 16;
  uint32_t h = 0;
  for (uint64_t i = 0; i < hashed; ++i) {
    h = (h << 4) + bytes[i];
    // Folds the top four bits back in and clears them, keeping h below 2^28: the byte 01 and seven
    // zero bytes reach 0x10000000, which becomes 0x10.
    const uint32_t g = h & 0xF0000000u;
    if (g != 0) h ^= g >> 24;
    h &= ~g;
  }
  return h;
}

void IQKData::Describe(IQKStringAppender &out) {
  IQKType::Describe(out);
  const uint64_t length = Length();
  const uint8_t *b = BytePtr();
  out.AppendFormat(" { length = %llu, bytes = 0x", static_cast<unsigned long long>(length));
  // From 24 bytes on, the first 16 and the last 8 cannot overlap; at 24, last is b + 16.
  if (length >= 24) {
    const uint8_t *last = b + length - 8;
    for (const uint8_t *run : {b, b + 8, last}) {
      if (run == last) out.AppendAscii(" ... ");
      out.AppendFormat("%02x%02x%02x%02x%02x%02x%02x%02x", run[0], run[1], run[2], run[3], run[4],
                       run[5], run[6], run[7]);
    }
  } else {
    for (uint64_t i = 0; i < length; ++i) out.AppendFormat("%02x", b[i]);
  }
  out.AppendAscii("}");
}

void IQKData::GetBytes(void *destination) {
  GetBytes(destination, util::QKRange{0, Length()});
}

void IQKData::GetBytes(void *destination, util::QKRange range) {
  base::QKAssert::CheckRange(range, Length());
  // The range is checked before this, so a null destination passes only with an empty range that
  // fits.
  if (range.length == 0) return;
  base::QKAssert::CheckNotNull(destination);
  std::memcpy(destination, BytePtr() + range.location, range.length);
}

IQKData *IQKData::Wrap(const void *bytes, std::size_t length, base::IQKAllocator *allocator) {
  return CreateWrapper(bytes, length, allocator).AutoRelease();
}

base::QKRef<IQKData> IQKData::CreateWrapper(const void *bytes, std::size_t length,
                                            base::IQKAllocator *allocator) {
  // The bytes stay the caller's until the wrapper exists: if a check or the allocation throws,
  // nothing here frees them.
  CheckBlock(bytes, length);
  base::QKAssert::CheckNotNull(allocator);
  return base::QKAdopt<IQKData>(new DataWrapper(allocator, length, bytes));
}

}  // namespace data
}  // namespace qkfoundation
