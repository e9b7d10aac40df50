#include "impl/ASCIIEncoding.h"

#include <algorithm>

#include "data/QKStringLiteral.h"

namespace qkfoundation {
namespace impl {

std::size_t ASCII::EncodeUpTo(uint16_t limit, const uint16_t *src, std::size_t srcUnits,
                              uint8_t loss, uint8_t *dst, std::size_t dstCapacity,
                              std::size_t &bytesWritten) {
  bytesWritten = 0;
  if (srcUnits == 0) return 0;
  const std::size_t room = dst ? std::min(srcUnits, dstCapacity) : srcUnits;
  std::size_t i = 0;
  if (loss != 0) {
    // Lenient: one byte per unit, the loss byte for what does not fit.
    if (dst) {
      for (; i < room; ++i) dst[i] = src[i] <= limit ? static_cast<uint8_t>(src[i]) : loss;
    } else {
      i = room;
    }
  } else {
    // Strict: stop before the first unit above the limit.
    for (; i < room && src[i] <= limit; ++i) {
      if (dst) dst[i] = static_cast<uint8_t>(src[i]);
    }
  }
  bytesWritten = i;
  return i;
}

std::size_t ASCII::Encode(const uint16_t *src, std::size_t srcUnits, uint8_t loss, uint8_t *dst,
                          std::size_t dstCapacity, std::size_t &bytesWritten) {
  return EncodeUpTo(127, src, srcUnits, loss, dst, dstCapacity, bytesWritten);
}

std::size_t ASCII::Decode(const uint8_t *src, std::size_t srcBytes, uint16_t *dst,
                          std::size_t dstCapacity, std::size_t &unitsWritten) {
  // Every byte is the unit of the same value, so bytes above 7F read as
  // Latin-1.
  const std::size_t count = dst ? std::min(srcBytes, dstCapacity) : srcBytes;
  if (dst) std::copy(src, src + count, dst);
  unitsWritten = count;
  return count;
}

data::IQKString *ASCII::GetName() {
  return QK_LITERAL("US-ASCII");
}

std::size_t ISO_Latin_1::Encode(const uint16_t *src, std::size_t srcUnits, uint8_t loss,
                                uint8_t *dst, std::size_t dstCapacity, std::size_t &bytesWritten) {
  return EncodeUpTo(255, src, srcUnits, loss, dst, dstCapacity, bytesWritten);
}

data::IQKString *ISO_Latin_1::GetName() {
  return QK_LITERAL("ISO-8859-1");
}

}  // namespace impl
}  // namespace qkfoundation
