/*
 * Converts between UTF-16 units and bytes for two classes that differ only in whether the two
 * bytes of each unit are swapped. Both Encode and Decode pairs forward to CopyOut and CopyIn with
 * a swap flag, while UTF16_Flipped inherits the preflight sizes, which do not depend on byte
 * order. No state is kept between calls: the return value counts the source items consumed and the
 * reference argument the destination items produced.
 */
#include "impl/UTF16Encoding.h"

#include <algorithm>
#include <cstring>

#include "data/QKStringLiteral.h"

namespace qkfoundation {
namespace impl {

// The names below promise little-endian machine order.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "UTF16 is named UTF-16LE");

namespace {

uint16_t Swap(uint16_t unit) {
  // The shift works on a promoted int, so the cast must drop the bits above 16: 0x1234 gives
  // 0x123412, then 0x3412.
  return static_cast<uint16_t>((unit << 8) | (unit >> 8));
}

// Units to bytes in machine order, or swapped; the buffers need not be
// aligned.
std::size_t CopyOut(bool swap, const uint16_t *src, std::size_t srcUnits, uint8_t *dst,
                    std::size_t dstCapacity, std::size_t &bytesWritten) {
  // Only whole units go out: with room for 5 bytes, two units are written and the fifth byte stays
  // untouched.
  const std::size_t count = std::min(dstCapacity / 2, srcUnits);
  // A null dst skips the copying, but the counts are still computed and still limited by
  // dstCapacity.
  if (dst) {
    for (std::size_t i = 0; i < count; ++i) {
      const uint16_t unit = swap ? Swap(src[i]) : src[i];
      std::memcpy(dst + 2 * i, &unit, 2);
    }
  }
  bytesWritten = 2 * count;
  return count;
}

std::size_t CopyIn(bool swap, const uint8_t *src, std::size_t srcBytes, uint16_t *dst,
                   std::size_t dstCapacity, std::size_t &unitsWritten) {
  // An odd last byte is not consumed: 5 source bytes with enough room give 2 units and a return
  // value of 4.
  const std::size_t count = std::min(srcBytes / 2, dstCapacity);
  if (dst) {
    for (std::size_t i = 0; i < count; ++i) {
      uint16_t unit;
      std::memcpy(&unit, src + 2 * i, 2);
      dst[i] = swap ? Swap(unit) : unit;
    }
  }
  unitsWritten = count;
  return 2 * count;
}

}  // namespace

std::size_t UTF16::Encode(const uint16_t *src, std::size_t srcUnits, uint8_t, uint8_t *dst,
                          std::size_t dstCapacity, std::size_t &bytesWritten) {
  return CopyOut(false, src, srcUnits, dst, dstCapacity, bytesWritten);
}

std::size_t UTF16::Decode(const uint8_t *src, std::size_t srcBytes, uint16_t *dst,
                          std::size_t dstCapacity, std::size_t &unitsWritten) {
  return CopyIn(false, src, srcBytes, dst, dstCapacity, unitsWritten);
}

std::size_t UTF16::EncodePreflight(const uint16_t *, std::size_t srcUnits, uint8_t) {
  return 2 * srcUnits;
}

std::size_t UTF16::DecodePreflight(const uint8_t *, std::size_t srcBytes) {
  return srcBytes / 2;
}

data::IQKString *UTF16::GetName() {
  return QK_LITERAL("UTF-16LE");
}

std::size_t UTF16_Flipped::Encode(const uint16_t *src, std::size_t srcUnits, uint8_t, uint8_t *dst,
                                  std::size_t dstCapacity, std::size_t &bytesWritten) {
  return CopyOut(true, src, srcUnits, dst, dstCapacity, bytesWritten);
}

std::size_t UTF16_Flipped::Decode(const uint8_t *src, std::size_t srcBytes, uint16_t *dst,
                                  std::size_t dstCapacity, std::size_t &unitsWritten) {
  return CopyIn(true, src, srcBytes, dst, dstCapacity, unitsWritten);
}

data::IQKString *UTF16_Flipped::GetName() {
  return QK_LITERAL("UTF-16BE");
}

}  // namespace impl
}  // namespace qkfoundation
