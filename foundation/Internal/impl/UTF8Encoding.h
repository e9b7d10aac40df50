#pragma once

#include "data/IQKEncoding.h"

namespace qkfoundation {
namespace impl {

// UTF-8. Every UTF-16 input is encodable: an unpaired surrogate becomes its
// own three-byte form, and decoding accepts those forms back, so any string
// survives a round trip. Ill-formed input (a bad continuation byte, a stray
// continuation byte, an overlong form, a value above U+10FFFF, a five- or
// six-byte form) decodes to U+FFFD for the bad part only.
class UTF8 : public data::IQKEncoding {
 public:
  // Bytes that follow a lead byte.
  static const uint8_t TrailingBytes[256];
  // Subtracted after accumulating, by trailing count.
  static const uint32_t OffsetsFromUTF8[6];
  // Lead-byte marks by sequence length.
  static const uint8_t FirstByteMark[7];

  std::size_t Encode(const uint16_t *src, std::size_t srcUnits, uint8_t loss, uint8_t *dst,
                     std::size_t dstCapacity, std::size_t &bytesWritten) override;
  // Encode without its shortcut for runs of 7-bit units: every unit as a code
  // point of its own. Kept as the reference the shortcut is held to.
  static std::size_t EncodeByCodePoint(const uint16_t *src, std::size_t srcUnits, uint8_t *dst,
                                       std::size_t dstCapacity, std::size_t &bytesWritten);
  std::size_t Decode(const uint8_t *src, std::size_t srcBytes, uint16_t *dst,
                     std::size_t dstCapacity, std::size_t &unitsWritten) override;
  std::size_t MaxBytesForChars(std::size_t units) override { return 3 * units; }
  bool IsASCIISuperset() override { return true; }
  bool IsUnicode() override { return true; }
  uint32_t MaxValidCodePoint() override { return 0x10FFFF; }
  data::IQKString *GetName() override;
};

}  // namespace impl
}  // namespace qkfoundation
