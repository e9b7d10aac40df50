#pragma once

#include "data/IQKEncoding.h"

namespace qkfoundation {
namespace impl {

// US-ASCII. Decoding maps every byte to the unit of the same value.
class ASCII : public data::IQKEncoding {
 public:
  std::size_t Encode(const uint16_t *src, std::size_t srcUnits, uint8_t loss, uint8_t *dst,
                     std::size_t dstCapacity, std::size_t &bytesWritten) override;
  std::size_t Decode(const uint8_t *src, std::size_t srcBytes, uint16_t *dst,
                     std::size_t dstCapacity, std::size_t &unitsWritten) override;
  std::size_t MaxBytesForChars(std::size_t units) override { return units; }
  bool IsASCIISuperset() override { return true; }
  bool IsUnicode() override { return false; }
  uint32_t MaxValidCodePoint() override { return 127; }
  data::IQKString *GetName() override;

 protected:
  // Units up to `limit` become one byte each; others the loss byte, or with
  // loss byte 0 the conversion stops before them.
  static std::size_t EncodeUpTo(uint16_t limit, const uint16_t *src, std::size_t srcUnits,
                                uint8_t loss, uint8_t *dst, std::size_t dstCapacity,
                                std::size_t &bytesWritten);
};

// ISO-8859-1: ASCII's decoding, units up to 255 on encoding.
class ISO_Latin_1 : public ASCII {
 public:
  std::size_t Encode(const uint16_t *src, std::size_t srcUnits, uint8_t loss, uint8_t *dst,
                     std::size_t dstCapacity, std::size_t &bytesWritten) override;
  uint32_t MaxValidCodePoint() override { return 255; }
  data::IQKString *GetName() override;
};

}  // namespace impl
}  // namespace qkfoundation
