#include "data/Int.h"

#include <cstdint>

#include "data/Double.h"
#include "data/IQKStringAppender.h"

namespace qkfoundation {
namespace data {
namespace {

constexpr long long kFirstCached = -1;
constexpr long long kLastCached = 9;
constexpr int kCachedCount = kLastCached - kFirstCached + 1;

// The immortal integers -1 to 9, the object for v at index v + 1.
struct IntCache {
  IntCache() {
    for (int i = 0; i < kCachedCount; ++i) {
      objects[i] = base::QKMakeImmortal<Int>(storage[i], kFirstCached + i);
    }
  }

  alignas(Int) unsigned char storage[kCachedCount][sizeof(Int)];
  Int *objects[kCachedCount];
};

// A static initialiser of another file may ask for a number before this
// file's own initialisers ran, so the cache is built on first use...
IntCache &TheCache() {
  static IntCache cache;
  return cache;
}

// ...and in any case when the library is loaded.
[[maybe_unused]] IntCache &loadTimeCache = TheCache();

}  // namespace

Int *Int::Cached(long long value) {
  if (value < kFirstCached || value > kLastCached) return nullptr;
  return TheCache().objects[value - kFirstCached];
}

uint32_t Int::HashOf(long long value) {
  const auto low = static_cast<uint32_t>(static_cast<uint64_t>(value));
  return value < 0 ? 0u - low : low;
}

// An Int equals every Double that its value converts to, so a value that
// the conversion rounds hashes like the rounded double.
uint32_t Int::Hash() {
  const double asDouble = static_cast<double>(value_);
  if (asDouble < 0x1p63 && static_cast<long long>(asDouble) == value_) return HashOf(value_);
  return Double::HashOf(asDouble);
}

void Int::Describe(IQKStringAppender &out) {
  out.AppendFormat("%lld", value_);
}

int Int::IntValue() {
  return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(value_)));
}

long long Int::LongValue() {
  return value_;
}

double Int::DoubleValue() {
  return static_cast<double>(value_);
}

bool Int::IsFloat() {
  return false;
}

bool Int::Is64Bit() {
  return value_ < INT32_MIN || value_ > INT32_MAX;
}

}  // namespace data
}  // namespace qkfoundation
