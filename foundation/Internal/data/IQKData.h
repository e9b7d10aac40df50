#pragma once

#include <cstddef>
#include <cstdint>

#include "base/QKRef.h"
#include "util/IQKCloning.h"
#include "util/QKRange.h"

namespace qkfoundation {
namespace base {
class IQKAllocator;
}

namespace data {

// An immutable block of bytes. Equality is byte-wise, the hash reads at most
// the first 16 bytes.
class IQKData : public util::IQKCloning {
 public:
  bool Equals(IQKType *other) override;
  uint32_t Hash() override;
  // "<%& %#p> { length = %llu, bytes = 0x...}".
  void Describe(IQKStringAppender &out) override;
  // A new owned copy of the bytes (Create).
  IQKData *Copy() override;
  virtual const uint8_t *BytePtr() = 0;
  virtual uint64_t Length() = 0;

  // Copies all Length() bytes to `destination`.
  void GetBytes(void *destination);
  // Copies the bytes of `range`; QKOutOfRange when it does not fit.
  void GetBytes(void *destination, util::QKRange range);

  // An autoreleased copy of the bytes of `range`; QKOutOfRange when it does
  // not fit.
  IQKData *SubData(util::QKRange range);

  // Copies of `length` bytes: a Data below 0x20000 bytes, else a DataWrapper
  // over a page-aligned block. A non-zero length needs non-null bytes.
  static IQKData *Data(const void *bytes, std::size_t length);
  static base::QKRef<IQKData> Create(const void *bytes, std::size_t length);
  // Copies of this size or more go to the page-aligned allocator.
  static constexpr std::size_t kLargeCopy = 0x20000;

  // An autoreleased wrapper that takes over `bytes`, which `allocator`
  // provided and gets back when the wrapper is freed.
  static IQKData *Wrap(const void *bytes, std::size_t length, base::IQKAllocator *allocator);
  // The same, owned.
  static base::QKRef<IQKData> CreateWrapper(const void *bytes, std::size_t length,
                                            base::IQKAllocator *allocator);
};

}  // namespace data
}  // namespace qkfoundation
