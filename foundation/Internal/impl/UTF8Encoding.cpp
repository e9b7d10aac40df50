#include "impl/UTF8Encoding.h"

#include <algorithm>
#include <cstring>

#include "data/QKStringLiteral.h"

namespace qkfoundation {
namespace impl {

// clang-format off
const uint8_t UTF8::TrailingBytes[256] = {
  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
  1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
  2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5,
};
// clang-format on

const uint32_t UTF8::OffsetsFromUTF8[6] = {0x00000000, 0x00003080, 0x000E2080,
                                           0x03C82080, 0xFA082080, 0x82082080};

const uint8_t UTF8::FirstByteMark[7] = {0x00, 0x00, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};

namespace {

constexpr uint16_t kReplacement = 0xFFFD;

bool IsHighSurrogate(uint32_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(uint32_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}
bool IsContinuation(uint8_t byte) {
  return (byte & 0xC0) == 0x80;
}

// The smallest value each sequence length may carry; below it the form is
// overlong (C0 80 for U+0000 and its kin).
constexpr uint32_t kMinimumValue[4] = {0, 0x80, 0x800, 0x10000};

// Narrows 16 units when all of them are 7-bit. Fixed-size loops, so that the
// compiler can do each in a few vector steps.
bool NarrowBlock(const uint16_t *src, uint8_t *dst) {
  uint16_t any = 0;
  for (int i = 0; i < 16; ++i) any |= src[i];
  if (any >= 0x80) return false;
  // Narrowed on the stack first: dst may alias src as far as the compiler
  // knows, which would keep it to one byte at a time.
  uint8_t narrow[16];
  for (int i = 0; i < 16; ++i) narrow[i] = static_cast<uint8_t>(src[i]);
  std::memcpy(dst, narrow, sizeof narrow);
  return true;
}

// The 7-bit units at the start of src, at most `limit`, copied narrowed into
// dst (or only counted when dst is null); returns how many.
std::size_t AsciiRun(const uint16_t *src, std::size_t limit, uint8_t *dst) {
  std::size_t k = 0;
  if (dst) {
    while (limit - k >= 16 && NarrowBlock(src + k, dst + k)) k += 16;
    for (; k < limit && src[k] < 0x80; ++k) dst[k] = static_cast<uint8_t>(src[k]);
  } else {
    for (; k < limit && src[k] < 0x80; ++k) {
    }
  }
  return k;
}

// Encode, with runs of 7-bit units taken a run at a time when `runs` is set
// and one code point at a time, like every other unit, when not.
std::size_t EncodeUnits(const uint16_t *src, std::size_t srcUnits, uint8_t *dst,
                        std::size_t dstCapacity, std::size_t &bytesWritten, bool runs) {
  bytesWritten = 0;
  if (dstCapacity == 0 || srcUnits == 0) return 0;
  std::size_t consumed = 0;
  std::size_t written = 0;
  while (consumed < srcUnits) {
    if (runs) {
      const std::size_t run =
          AsciiRun(src + consumed, std::min(srcUnits - consumed, dstCapacity - written),
                   dst ? dst + written : nullptr);
      consumed += run;
      written += run;
      if (consumed == srcUnits || written >= dstCapacity) break;
    }
    uint32_t value = src[consumed];
    std::size_t units = 1;
    if (IsHighSurrogate(value) && consumed + 1 < srcUnits && IsLowSurrogate(src[consumed + 1])) {
      value = (value << 10) + src[consumed + 1] - 0x35FDC00;
      units = 2;
    }
    // An unpaired surrogate is a value of its own: three bytes ED A0 80 to
    // ED BF BF.
    const std::size_t length = value < 0x80 ? 1 : value < 0x800 ? 2 : value < 0x10000 ? 3 : 4;
    if (!dst) {
      written += length;
      consumed += units;
      if (written >= dstCapacity) break;
      continue;
    }
    if (dstCapacity - written < length) break;
    uint8_t *out = dst + written;
    for (std::size_t i = length - 1; i > 0; --i) {
      out[i] = static_cast<uint8_t>((value & 0x3F) | 0x80);
      value >>= 6;
    }
    out[0] = static_cast<uint8_t>(value | UTF8::FirstByteMark[length]);
    written += length;
    consumed += units;
    if (written >= dstCapacity) break;
  }
  bytesWritten = written;
  return consumed;
}

}  // namespace

std::size_t UTF8::Encode(const uint16_t *src, std::size_t srcUnits, uint8_t, uint8_t *dst,
                         std::size_t dstCapacity, std::size_t &bytesWritten) {
  return EncodeUnits(src, srcUnits, dst, dstCapacity, bytesWritten, true);
}

std::size_t UTF8::EncodeByCodePoint(const uint16_t *src, std::size_t srcUnits, uint8_t *dst,
                                    std::size_t dstCapacity, std::size_t &bytesWritten) {
  return EncodeUnits(src, srcUnits, dst, dstCapacity, bytesWritten, false);
}

std::size_t UTF8::Decode(const uint8_t *src, std::size_t srcBytes, uint16_t *dst,
                         std::size_t dstCapacity, std::size_t &unitsWritten) {
  unitsWritten = 0;
  if (dstCapacity == 0 || srcBytes == 0) return 0;
  std::size_t consumed = 0;
  std::size_t written = 0;
  auto put = [&](uint16_t unit) {
    if (dst) dst[written] = unit;
    ++written;
  };
  while (consumed < srcBytes && written < dstCapacity) {
    const uint8_t lead = src[consumed];
    if (lead < 0x80) {
      put(lead);
      ++consumed;
      continue;
    }
    const std::size_t trailing = TrailingBytes[lead];
    if (trailing == 0) {  // a continuation byte with no lead
      put(kReplacement);
      ++consumed;
      continue;
    }
    // The continuation bytes present, up to the first that is not one.
    const std::size_t available = srcBytes - consumed - 1;
    std::size_t good = 0;
    while (good < trailing && good < available && IsContinuation(src[consumed + 1 + good])) ++good;
    if (good < trailing) {
      if (good == available) break;  // cut off at the end: maybe the next buffer completes it
      // A bad continuation: replace the lead and the good ones before it; the
      // offending byte starts over.
      put(kReplacement);
      consumed += 1 + good;
      continue;
    }
    const std::size_t length = trailing + 1;
    uint32_t value = 0;
    for (std::size_t i = 0; i < length; ++i) value = (value << 6) + src[consumed + i];
    value -= OffsetsFromUTF8[trailing];
    // Five- and six-byte forms, overlong forms and values above U+10FFFF are
    // one bad part each. The surrogate values D800-DFFF are kept: they are
    // what the encoder writes for unpaired surrogates.
    if (trailing > 3 || value < kMinimumValue[trailing] || value > 0x10FFFF) {
      put(kReplacement);
    } else if (value <= 0xFFFF) {
      put(static_cast<uint16_t>(value));
    } else {
      if (dstCapacity - written < 2) break;  // no room for the pair
      value -= 0x10000;
      put(static_cast<uint16_t>((value >> 10) + 0xD800));
      put(static_cast<uint16_t>((value & 0x3FF) | 0xDC00));
    }
    consumed += length;
  }
  unitsWritten = written;
  return consumed;
}

data::IQKString *UTF8::GetName() {
  return QK_LITERAL("UTF-8");
}

}  // namespace impl
}  // namespace qkfoundation
