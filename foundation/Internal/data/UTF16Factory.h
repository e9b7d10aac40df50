#pragma once

#include <cstddef>

#include "util/QKRange.h"

namespace qkfoundation {
namespace base {
class IQKAllocator;
}  // namespace base

namespace data {
class IQKString;
class UTF16String;
class UTF16Wrapper;

// The only place where the two UTF-16 kinds are built. Every result carries
// one reference.
class UTF16Factory {
 public:
  // Room in front of the units of a UTF16String block (type pointer, count,
  // length, cached hash), shared with the builders that hand their block over.
  static constexpr std::size_t kHeaderBytes = 20;
  static constexpr std::size_t kHeaderUnits = kHeaderBytes / sizeof(unsigned short);
  // Bytes of a block for `length` units: header, units and the NUL unit.
  // Throws QKOutOfMemory for a length that does not fit.
  static std::size_t BlockBytes(std::size_t length);

  static UTF16String *Create(const unsigned short *text, int length);
  // Each of the `length` bytes, all below 0x80, as its unit.
  static UTF16String *CreateFromAscii(const char *text, int length);
  // The units of `range` of source; a range outside it throws QKOutOfRange.
  static UTF16String *Create(IQKString *source, util::QKRange range);
  // The units of first, then those of second.
  static UTF16String *Create(IQKString *first, IQKString *second);
  static UTF16Wrapper *CreateWrapper(const unsigned short *text, int length,
                                     base::IQKAllocator *allocator);
  // Turns a block from QKMalloc that holds `length` units after kHeaderBytes
  // (and room for one more unit) into a UTF16String that owns the block.
  static UTF16String *PutHeader(void *block, int length);
};

}  // namespace data
}  // namespace qkfoundation
