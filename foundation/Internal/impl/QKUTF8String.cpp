/*
 * Keeps UTF-8 text in one block, with the object in front and its bytes right behind it. Both
 * factories scan the bytes with Measure first: a text that passes goes to Place, and one that does
 * not is decoded by IQKString::Create. The bytes and lengths stay fixed after that, and the only
 * later writes are to two atomics, the hash and the decoded units. In a 7-bit text unit i is byte
 * i, so the readers use the bytes directly; other texts go through Units() unless the kept bytes
 * already answer the request.
 */
#include "impl/QKUTF8String.h"

#include <climits>
#include <cstring>
#include <new>
#include <typeinfo>

#include "base/QKAssert.h"
#include "base/QKMalloc.h"
#include "data/IQKEncoding.h"
#include "data/QKStringHash.h"
#include "impl/QKASCIIWrapper.h"

namespace qkfoundation {
namespace impl {

using base::QKAssert;
using base::QKMalloc;
using base::QKRef;
using data::IQKEncoding;
using data::IQKString;

namespace {

// The top bit of each of eight bytes. A word with none of them set is eight ASCII units, whatever
// the byte order of the machine.
constexpr uint64_t kHighBits = 0x8080808080808080ull;

bool IsContinuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// Frees a block unless a string took it over.
class BlockGuard {
 public:
  explicit BlockGuard(void *block) : block_(block) {}
  ~BlockGuard() { QKMalloc::Free(block_); }
  BlockGuard(const BlockGuard &) = delete;
  BlockGuard &operator=(const BlockGuard &) = delete;
  void Keep() { block_ = nullptr; }

 private:
  void *block_;
};

}  // namespace

// Walks the text once, a sequence at a time, and writes `shape` only on success. C3 A9 counts as
// one unit, F0 9F 98 80 as two.
bool QKUTF8String::Measure(const char *text, std::size_t n, Shape &shape) {
  // Both lengths are stored as 32-bit values. A text never has more units than bytes, so this one
  // test covers both.
  if (n > INT_MAX) return false;
  const auto *bytes = reinterpret_cast<const unsigned char *>(text);
  std::size_t units = 0;
  bool ascii = true;
  // The last sequence was the three-byte form of a high surrogate: a low one
  // right after it would decode to a pair, which encodes as four bytes.
  bool afterHigh = false;
  std::size_t i = 0;
  while (i < n) {
    // Skips eight ASCII bytes at a time. The word is copied out because bytes + i may be
    // unaligned; a word with any high bit falls through to the single step below.
    if (n - i >= 8) {
      uint64_t word;
      std::memcpy(&word, bytes + i, sizeof word);
      if ((word & kHighBits) == 0) {
        i += 8;
        units += 8;
        afterHigh = false;
        continue;
      }
    }
    const unsigned char lead = bytes[i];
    if (lead < 0x80) {
      ++i;
      ++units;
      afterHigh = false;
      continue;
    }
    ascii = false;
    // A stray continuation byte, or the overlong lead bytes C0 and C1.
    if (lead < 0xC2) return false;
    const std::size_t length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 0;
    // F5 to FF: above U+10FFFF, or the five- and six-byte forms.
    if (length == 0) return false;
    // Cut off at the end: decoding would not consume it.
    if (n - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if (!IsContinuation(bytes[i + k])) return false;
    }
    // Present for certain, as the length is at least 2 and the cut-off test has passed. The second
    // byte decides the overlong, surrogate and upper-limit cases.
    const unsigned char second = bytes[i + 1];
    bool high = false;
    if (length == 3) {
      if (lead == 0xE0 && second < 0xA0) return false;  // overlong
      // ED A0 to ED AF start the high surrogates (ED A0 80 is D800), ED B0 to ED BF the low ones
      // (ED B0 80 is DC00). ED A0 80 ED B0 80 is refused, because the pair would encode again as
      // F0 90 80 80.
      const bool low = lead == 0xED && second >= 0xB0;
      if (low && afterHigh) return false;
      high = lead == 0xED && second >= 0xA0 && second < 0xB0;
    } else if (length == 4) {
      if (lead == 0xF0 && second < 0x90) return false;  // overlong
      if (lead == 0xF4 && second > 0x8F) return false;  // above U+10FFFF
    }
    afterHigh = high;
    // Four bytes mean a character above U+FFFF, which takes a surrogate pair.
    units += length == 4 ? 2 : 1;
    i += length;
  }
  shape.units = static_cast<int>(units);
  shape.ascii = ascii;
  return true;
}

// Must agree with Bytes(), which finds the text at this distance from the object.
std::size_t QKUTF8String::HeaderBytes() {
  return sizeof(QKUTF8String);
}

QKUTF8String::QKUTF8String(int byteLength, const Shape &shape)
    : byte_length_(byteLength),
      length_(shape.units),
      ascii_(shape.ascii),
      hash_(0),
      units_(nullptr) {}

QKUTF8String::~QKUTF8String() {
  QKMalloc::Free(units_.load(std::memory_order_relaxed));
}

// The object goes at the very start of the block, since Bytes() counts from `this`. At least one
// zero byte always follows the text: 3 bytes are padded to 4, but 4 bytes to 8.
QKUTF8String *QKUTF8String::Place(void *block, std::size_t n, const Shape &shape) {
  char *bytes = static_cast<char *>(block) + HeaderBytes();
  // The NUL and the zero padding the serializer writes from here.
  std::memset(bytes + n, 0, PaddedBytes(n) - n);
  return new (block, base::mallocblock) QKUTF8String(static_cast<int>(n), shape);
}

QKRef<IQKString> QKUTF8String::Create(const char *bytes, std::size_t n) {
  QKAssert::CheckBlock(static_cast<long>(n), bytes);
  Shape shape;
  // Scanned before the block is allocated, so a text that cannot be kept has nothing to free here.
  if (!Measure(bytes, n, shape)) return IQKString::Create(bytes, n, IQKEncoding::UTF8());
  void *block = QKMalloc::Malloc(HeaderBytes() + PaddedBytes(n));
  // memcpy must not be given a null pointer, even for zero bytes.
  if (n) std::memcpy(static_cast<char *>(block) + HeaderBytes(), bytes, n);
  return base::QKAdopt(static_cast<IQKString *>(Place(block, n, shape)));
}

QKRef<IQKString> QKUTF8String::Adopt(void *block, std::size_t n) {
  QKAssert::CheckNotNull(block);
  // In force before the scan and the decoding. On the fallback the result is built before the
  // guard's destructor runs, so the bytes are still there to decode.
  BlockGuard guard(block);
  const char *bytes = static_cast<const char *>(block) + HeaderBytes();
  Shape shape;
  if (!Measure(bytes, n, shape)) return IQKString::Create(bytes, n, IQKEncoding::UTF8());
  guard.Keep();
  return base::QKAdopt(static_cast<IQKString *>(Place(block, n, shape)));
}

// Takes no lock: threads that arrive together may each decode, and the exchange picks one buffer.
// Once set, the pointer does not change until the destructor, so callers may hold it as long as
// the string lives.
const unsigned short *QKUTF8String::Units() {
  unsigned short *units = units_.load(std::memory_order_acquire);
  if (units) return units;
  const std::size_t count = static_cast<std::size_t>(length_);
  auto *decoded =
      static_cast<unsigned short *>(QKMalloc::Malloc((count + 1) * sizeof(unsigned short)));
  std::size_t written = 0;
  // The scan made sure the bytes decode whole into exactly length_ units.
  IQKEncoding::UTF8()->Decode(reinterpret_cast<const uint8_t *>(Bytes()),
                              static_cast<std::size_t>(byte_length_), decoded, count, written);
  decoded[count] = 0;
  // The release half publishes the finished units to the acquire load above. On failure `units`
  // receives the winner's buffer, so the loser frees its own and returns that one.
  if (units_.compare_exchange_strong(units, decoded, std::memory_order_acq_rel)) return decoded;
  QKMalloc::Free(decoded);
  return units;
}

const unsigned short *QKUTF8String::CharactersPtrNoCopy() {
  return ascii_ ? nullptr : Units();
}

// Tries the byte comparisons first and leaves other kinds of string to the base class. The lengths
// are compared before the bytes, so memcmp stays inside both texts.
bool QKUTF8String::Equals(IQKType *other) {
  if (other == this) return true;
  if (!other) return false;
  // Kept bytes are the one encoding of their units: equal units, equal bytes.
  if (typeid(*other) == typeid(QKUTF8String)) {
    auto *kept = static_cast<QKUTF8String *>(other);
    return kept->byte_length_ == byte_length_ &&
           std::memcmp(kept->Bytes(), Bytes(), static_cast<std::size_t>(byte_length_)) == 0;
  }
  if (ascii_) {
    if (auto *ascii = dynamic_cast<QKASCIIWrapper *>(other)) {
      return ascii->Length() == length_ &&
             std::memcmp(ascii->Text(), Bytes(), static_cast<std::size_t>(length_)) == 0;
    }
  }
  return IQKString::Equals(other);
}

// Relaxed order is enough, because the value depends only on bytes that never change: a thread
// that misses another's store just computes it again.
uint32_t QKUTF8String::Hash() {
  uint32_t hash = hash_.load(std::memory_order_relaxed);
  if (hash == 0) {
    hash = ascii_ ? data::QKStringHash::Of(reinterpret_cast<const unsigned char *>(Bytes()), length_)
                  : data::QKStringHash::Of(Units(), length_);
    hash_.store(hash, std::memory_order_relaxed);
  }
  return hash;
}

QKUTF8String *QKUTF8String::Copy() {
  Retain();
  return this;
}

unsigned short QKUTF8String::Get(int index) {
  QKAssert::CheckIndex(index, static_cast<unsigned long>(length_));
  if (ascii_) return static_cast<unsigned char>(Bytes()[index]);
  return Units()[index];
}

void QKUTF8String::Get(unsigned short *dst, util::QKRange range) {
  QKAssert::CheckRange(range, static_cast<unsigned long>(length_));
  QKAssert::CheckBlock(static_cast<long>(range.length), dst);
  if (range.length == 0) return;
  if (!ascii_) {
    std::memcpy(dst, Units() + range.location, range.length * sizeof *dst);
    return;
  }
  const auto *bytes = reinterpret_cast<const unsigned char *>(Bytes()) + range.location;
  for (uint64_t i = 0; i < range.length; ++i) dst[i] = bytes[i];
}

std::size_t QKUTF8String::GetBytes(util::QKRange range, IQKEncoding *encoding, char loss,
                                   char *dst, std::size_t capacity, std::size_t &written) {
  QKAssert::CheckNotNull(encoding);
  // Kept bytes of a wider text are used only for the full range, since a unit index does not give
  // a byte offset there.
  const bool whole = range.location == 0 && range.length == static_cast<uint64_t>(length_);
  const std::size_t bytes = static_cast<std::size_t>(byte_length_);
  // A 7-bit text is its own form in every encoding that extends ASCII, and
  // the kept bytes are the UTF-8 form of the whole text; when they all fit,
  // they are copied as they are.
  const bool ownForm = (ascii_ && encoding->IsASCIISuperset()) ||
                       (whole && encoding == IQKEncoding::UTF8() && (!dst || capacity >= bytes));
  if (!ownForm) return IQKString::GetBytes(range, encoding, loss, dst, capacity, written);
  QKAssert::CheckRange(range, static_cast<unsigned long>(length_));
  if (capacity != 0) QKAssert::CheckBlock(static_cast<long>(capacity), dst);
  if (ascii_) {
    // Each unit is one byte, so a small buffer simply takes a shorter run: 10 units into 4 bytes
    // write 4 and consume 4. With a null dst the bytes are only counted.
    std::size_t count = range.length;
    if (dst) {
      if (capacity < count) count = capacity;
      std::memcpy(dst, Bytes() + range.location, count);
    }
    written = count;
    return count;
  }
  if (dst) std::memcpy(dst, Bytes(), bytes);
  written = bytes;
  // The result counts units while `written` counts bytes: for C3 A9 they are 1 and 2.
  return range.length;
}

const char *QKUTF8String::CString(IQKEncoding *encoding) {
  QKAssert::CheckNotNull(encoding);
  // Returns a pointer into the object itself; the zero bytes from Place end the text.
  if (encoding == IQKEncoding::UTF8() || (ascii_ && encoding->IsASCIISuperset())) return Bytes();
  return IQKString::CString(encoding);
}

}  // namespace impl
}  // namespace qkfoundation
