#pragma once

#include <cstdint>
#include <cstring>

namespace qkfoundation {
namespace data {

// The content hash shared by every kind of string (and the literal cache):
// the length, then h = h * 257 + unit over all units of a string of up to 16
// units, or over its first 8 and last 8; the result is h + (h << (n mod 32)).
// So "" hashes to 0 and "a" to 1062.
class QKStringHash {
 public:
  // Units hashed at most.
  static constexpr int kSampleUnits = 16;

  // `sample` holds the hashed units of a string of `length` units:
  // min(length, 16) of them, the first 8 and the last 8 of a longer one.
  template <class Unit>
  static uint32_t OfSample(int length, const Unit *sample) {
    const uint32_t n = static_cast<uint32_t>(length);
    const int count = length < kSampleUnits ? length : kSampleUnits;
    uint32_t h = n;
    for (int i = 0; i < count; ++i) h = h * 257u + static_cast<uint32_t>(sample[i]);
    return h + (h << (n % 32u));
  }

  // The hash of `length` contiguous units.
  template <class Unit>
  static uint32_t Of(const Unit *units, int length) {
    if (length <= kSampleUnits) return OfSample(length, units);
    Unit sample[kSampleUnits];
    std::memcpy(sample, units, 8 * sizeof(Unit));
    std::memcpy(sample + 8, units + length - 8, 8 * sizeof(Unit));
    return OfSample(length, sample);
  }
};

}  // namespace data
}  // namespace qkfoundation
