/*
 * Declares two encodings without data members, the second derived from the first and overriding
 * just the conversions and the name, so that sizes and properties are shared.
 */
#pragma once

#include "data/IQKEncoding.h"

namespace qkfoundation {
namespace impl {

// UTF-16 in the machine's byte order; no byte-order mark is read or written.
class UTF16 : public data::IQKEncoding {
 public:
  std::size_t Encode(const uint16_t *src, std::size_t srcUnits, uint8_t loss, uint8_t *dst,
                     std::size_t dstCapacity, std::size_t &bytesWritten) override;
  // Returns the bytes consumed, which is fewer than srcBytes when dst fills up or a single byte is
  // left over.
  std::size_t Decode(const uint8_t *src, std::size_t srcBytes, uint16_t *dst,
                     std::size_t dstCapacity, std::size_t &unitsWritten) override;
  std::size_t EncodePreflight(const uint16_t *src, std::size_t srcUnits, uint8_t loss) override;
  std::size_t DecodePreflight(const uint8_t *src, std::size_t srcBytes) override;
  // Exact as well as an upper bound, since a surrogate pair is simply two units and takes four
  // bytes.
  std::size_t MaxBytesForChars(std::size_t units) override { return 2 * units; }
  bool IsASCIISuperset() override { return false; }
  bool IsUnicode() override { return true; }
  uint32_t MaxValidCodePoint() override { return 0x10FFFF; }
  data::IQKString *GetName() override;
};

// UTF-16 with the bytes of every unit swapped: big-endian here.
class UTF16_Flipped : public UTF16 {
 public:
  // Surrogate pairs keep their unit order; the swap happens inside each unit.
  std::size_t Encode(const uint16_t *src, std::size_t srcUnits, uint8_t loss, uint8_t *dst,
                     std::size_t dstCapacity, std::size_t &bytesWritten) override;
  std::size_t Decode(const uint8_t *src, std::size_t srcBytes, uint16_t *dst,
                     std::size_t dstCapacity, std::size_t &unitsWritten) override;
  data::IQKString *GetName() override;
};

}  // namespace impl
}  // namespace qkfoundation
