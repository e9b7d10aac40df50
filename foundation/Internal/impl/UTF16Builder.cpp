/*
 * Builds UTF-16 text in a growable buffer and turns it into a string. The text starts in an inline
 * buffer or with none, and moves to a heap block when the room runs out. Such a block keeps header
 * room in front of the units, so that CreateString can put a string header there and give the
 * block away. Insertions secure their source first, then open a gap, then fill it, because opening
 * the gap can move the buffer. CreateString leaves the builder empty and ready for use again.
 */
#include "impl/UTF16Builder.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "__posix__/QKStr_np.h"
#include "base/QKAssert.h"
#include "base/QKExceptions.h"
#include "base/QKMalloc.h"
#include "data/IQKEncoding.h"
#include "data/IQKString.h"
#include "data/UTF16Factory.h"
#include "data/UTF16String.h"

namespace qkfoundation {
namespace impl {

using base::QKAssert;
using base::QKMalloc;
using data::UTF16Factory;
using util::QKRange;

namespace {

// Header room in front of the units and one spare unit behind the capacity.
constexpr std::size_t kOverheadUnits = UTF16Factory::kHeaderUnits + 1;
// Added before the low 8 bits are cleared: the smallest multiple of 256 units
// that holds the text and the overhead.
constexpr std::size_t kRoundUp = 255 + kOverheadUnits;
// The largest text a block may hold: its capacity is a 32-bit value.
constexpr std::size_t kMaxUnits = INT_MAX - kRoundUp;

// Turns a text capacity into a whole block size. Text plus overhead of 256 units gives 256, and
// 257 gives 512. At the limit the sum is exactly INT_MAX, so it cannot overflow.
std::size_t BlockUnits(std::size_t units) {
  if (units > kMaxUnits) base::QKOutOfMemory::Throw();
  return (units + kRoundUp) & ~std::size_t{0xFF};
}

// For counts known not to be negative: -1 would become the largest size.
std::size_t ToSize(int count) {
  return static_cast<std::size_t>(count);
}

// The units of an edit's source, taken out of the way when they live in the
// builder's own buffer (a string inserted into itself), because the edit
// moves and may reallocate that buffer.
class SourceUnits {
 public:
  // Units of `s` in `range` (already checked against s).
  SourceUnits(const unsigned short *own, std::size_t ownRoom, data::IQKString *s, QKRange range)
      : string_(s), range_(range), units_(s->CharactersPtrNoCopy()) {
    // A string without directly readable units leaves units_ null, and CopyTo then fetches them
    // through Get.
    if (units_) {
      units_ += range.location;
      TakeIfOwn(own, ownRoom);
    }
  }
  // `count` units at `units`.
  SourceUnits(const unsigned short *own, std::size_t ownRoom, const unsigned short *units,
              std::size_t count)
      : range_{0, count}, units_(units) {
    TakeIfOwn(own, ownRoom);
  }
  ~SourceUnits() { QKMalloc::Free(copy_); }
  SourceUnits(const SourceUnits &) = delete;
  SourceUnits &operator=(const SourceUnits &) = delete;

  std::size_t Count() const { return range_.length; }
  void CopyTo(unsigned short *dst) {
    // Also covers a null array with a count of 0, where string_ is null as well.
    if (range_.length == 0) return;
    if (units_) {
      std::memcpy(dst, units_, range_.length * 2);
    } else {
      string_->Get(dst, range_);
    }
  }

 private:
  // Copies the source if it starts inside the builder's buffer. The addresses are compared as
  // integers because pointers into unrelated arrays have no defined order; ownRoom is in units,
  // hence the factor 2.
  void TakeIfOwn(const unsigned short *own, std::size_t ownRoom) {
    const auto at = reinterpret_cast<std::uintptr_t>(units_);
    const auto begin = reinterpret_cast<std::uintptr_t>(own);
    if (!own || range_.length == 0 || at < begin || at >= begin + ownRoom * 2) return;
    copy_ = static_cast<unsigned short *>(QKMalloc::Malloc(range_.length * 2));
    std::memcpy(copy_, units_, range_.length * 2);
    units_ = copy_;
  }

  data::IQKString *string_ = nullptr;
  QKRange range_;
  const unsigned short *units_;
  unsigned short *copy_ = nullptr;
};

// The NUL-terminated text of a builder that has no buffer at all.
const unsigned short kNoUnits[1] = {0};

}  // namespace

// The buffer needs one unit more than inlineCapacity, as TerminatedUnits writes a NUL behind a
// full text.
UTF16Builder::UTF16Builder(unsigned short *inlineBuffer, unsigned short inlineCapacity)
    : buffer_(inlineBuffer),
      length_(0),
      capacity_(inlineCapacity),
      inline_capacity_(inlineCapacity),
      inline_buffer_(inlineBuffer) {}

// With both buffer pointers null the builder counts as inline, so its first Resize allocates
// instead of reallocating.
UTF16Builder::UTF16Builder(int reserve)
    : buffer_(nullptr), length_(0), capacity_(0), inline_capacity_(0), inline_buffer_(nullptr) {
  if (reserve > 0) Grow(ToSize(reserve));
}

UTF16Builder::~UTF16Builder() {
  if (!IsInline()) QKMalloc::Free(BlockStart());
}

// Meaningful only for a heap buffer: the block begins kHeaderUnits before the units, and this is
// the pointer to free or reallocate.
unsigned short *UTF16Builder::BlockStart() const {
  return buffer_ - UTF16Factory::kHeaderUnits;
}

// `need` is the number of units to add, not the total. It is compared with the free room and then
// bounded, so the sum below cannot wrap; BlockUnits checks the total.
void UTF16Builder::Grow(std::size_t need) {
  const std::size_t room = ToSize(capacity_ - length_);
  if (room >= need) return;
  if (need > kMaxUnits) base::QKOutOfMemory::Throw();
  Resize(BlockUnits(ToSize(length_) + need));
}

// `units` is the size of the whole block, overhead included. Leaving the inline buffer copies the
// text by hand, while Realloc carries the header room along. The capacity leaves out the spare
// unit, which stays free for the NUL.
void UTF16Builder::Resize(std::size_t units) {
  const std::size_t bytes = units * sizeof(unsigned short);
  unsigned short *block;
  if (IsInline()) {
    block = static_cast<unsigned short *>(QKMalloc::Malloc(bytes));
    if (length_) {
      std::memcpy(block + UTF16Factory::kHeaderUnits, buffer_, ToSize(length_) * 2);
    }
  } else {
    block = static_cast<unsigned short *>(QKMalloc::Realloc(BlockStart(), bytes));
  }
  buffer_ = block + UTF16Factory::kHeaderUnits;
  capacity_ = static_cast<int>(units - kOverheadUnits);
}

// The position just behind the text is valid too, which is what lets Append be an Insert at
// length_.
void UTF16Builder::CheckPosition(int at) const {
  QKAssert::CheckIndex(at, static_cast<unsigned long>(length_) + 1);
}

// Opening 2 units at 1 in "abcd" moves "bcd" to index 3 and makes the length 6. The gap holds old
// units until the caller fills it.
void UTF16Builder::OpenGap(int at, std::size_t count) {
  Grow(count);
  // Computed after Grow, which may have moved the buffer.
  unsigned short *from = buffer_ + at;
  std::memmove(from + count, from, ToSize(length_ - at) * 2);
  length_ += static_cast<int>(count);
}

void UTF16Builder::Append(const char *bytes, std::size_t count, data::IQKEncoding *encoding) {
  QKAssert::CheckBlock(static_cast<long>(count), bytes);
  QKAssert::CheckNotNull(encoding);
  const auto *src = reinterpret_cast<const uint8_t *>(bytes);
  // A first pass counts the units, so the decoding below has exactly the room it needs.
  const std::size_t units = encoding->DecodePreflight(src, count);
  Grow(units);
  std::size_t written = 0;
  const std::size_t consumed =
      units ? encoding->Decode(src, count, buffer_ + length_, units, written) : 0;
  // Counted before the failure is thrown, so the units decoded up to that point stay in the text.
  length_ += static_cast<int>(written);
  if (consumed != count) base::QKIllegalArgument::Throw("decode failed");
}

void UTF16Builder::AppendAscii(const char *text, std::size_t count) {
  QKAssert::CheckBlock(static_cast<long>(count), text);
  Grow(count);
  unsigned short *end = buffer_ + length_;
  // Widened through unsigned char, so that a byte such as E9 becomes 00E9 even where char is
  // signed.
  for (std::size_t i = 0; i < count; ++i) end[i] = static_cast<unsigned char>(text[i]);
  length_ += static_cast<int>(count);
}

void UTF16Builder::Append(data::IQKString *s, QKRange range) {
  Insert(length_, s, range);
}

void UTF16Builder::Append(const unsigned short *units, std::size_t count) {
  Insert(length_, units, count);
}

void UTF16Builder::AppendChar(unsigned short unit) {
  if (capacity_ <= length_) Grow(1);
  buffer_[length_++] = unit;
}

void UTF16Builder::Insert(int at, data::IQKString *s, QKRange range) {
  CheckPosition(at);
  QKAssert::CheckNotNull(s);
  // The source range is checked before the gap opens, so a failure leaves the
  // text unchanged.
  QKAssert::CheckRange(range, static_cast<unsigned long>(s->Length()));
  // Taken before OpenGap, which may release the memory the source points into. The + 1 takes in
  // the spare unit behind the capacity.
  SourceUnits source(buffer_, ToSize(capacity_) + 1, s, range);
  OpenGap(at, source.Count());
  source.CopyTo(buffer_ + at);
}

void UTF16Builder::Insert(int at, const unsigned short *units, std::size_t count) {
  CheckPosition(at);
  QKAssert::CheckBlock(static_cast<long>(count), units);
  SourceUnits source(buffer_, ToSize(capacity_) + 1, units, count);
  OpenGap(at, count);
  source.CopyTo(buffer_ + at);
}

// Closes the hole by moving the tail down and keeps the capacity. Deleting 2 units at 1 from
// "abcdef" moves the 3 units "def" to index 1.
void UTF16Builder::Delete(QKRange range) {
  QKAssert::CheckRange(range, static_cast<unsigned long>(length_));
  unsigned short *from = buffer_ + range.location;
  const std::size_t tail = ToSize(length_) - range.location - range.length;
  if (tail) std::memmove(from, from + range.length, tail * 2);
  length_ -= static_cast<int>(range.length);
}

void UTF16Builder::Replace(QKRange range, data::IQKString *s) {
  QKAssert::CheckRange(range, static_cast<unsigned long>(length_));
  QKAssert::CheckNotNull(s);
  const std::size_t count = ToSize(s->Length());
  SourceUnits source(buffer_, ToSize(capacity_) + 1, s, QKRange{0, count});
  const int at = static_cast<int>(range.location);
  // Only the difference in length is moved, then the whole new text is written. Replacing 5 units
  // by 2 deletes 3 and overwrites 2; replacing 2 by 5 opens a gap of 3.
  if (range.length > count) {
    Delete(QKRange{range.location, range.length - count});
  } else if (range.length < count) {
    OpenGap(at, count - range.length);
  }
  source.CopyTo(buffer_ + at);
}

void UTF16Builder::TrimWhitespace() {
  // The end is trimmed first, so the second loop stops at it and a text of nothing but whitespace
  // ends with length 0.
  int end = length_;
  while (end > 0 && data::IQKString::IsWhitespace(buffer_[end - 1])) --end;
  int start = 0;
  while (start < end && data::IQKString::IsWhitespace(buffer_[start])) ++start;
  if (start) std::memmove(buffer_, buffer_ + start, ToSize(end - start) * 2);
  length_ = end - start;
}

void UTF16Builder::ToLowercase() {
  QKStrToLower_np(buffer_, length_);
}

void UTF16Builder::ToUppercase() {
  QKStrToUpper_np(buffer_, length_);
}

// `n` is the total capacity wanted, not an addition as in Grow.
void UTF16Builder::Reserve(int n) {
  QKAssert::CheckSize(n);
  if (capacity_ < n) Resize(BlockUnits(ToSize(n)));
}

// Shortening keeps the buffer. Lengthening does not set the new units, so the caller has to write
// them. The length changes last, because Resize copies length_ units of the old text.
void UTF16Builder::SetLength(int n) {
  QKAssert::CheckSize(n);
  if (n > length_ && capacity_ < n) Resize(BlockUnits(ToSize(n)));
  length_ = n;
}

// Lengthens the text by `count` units at `at`, which the caller then fills. A negative count is
// caught before the cast would make it huge.
void UTF16Builder::EnsureCapacity(int count, int at) {
  CheckPosition(at);
  if (count < 0) QKAssert::BailBlock(count, nullptr);
  OpenGap(at, ToSize(count));
}

const unsigned short *UTF16Builder::TerminatedUnits() {
  if (!buffer_) return kNoUnits;
  // The NUL lies behind the text and is not counted, so the next append overwrites it.
  buffer_[length_] = 0;
  return buffer_;
}

// Frees nothing: a heap block must already have another owner.
void UTF16Builder::ResetToInline() {
  buffer_ = inline_buffer_;
  capacity_ = inline_capacity_;
  length_ = 0;
}

data::IQKString *UTF16Builder::ToString(int length) {
  return CreateString(length).AutoRelease();
}

// Takes the first `length` units, yet empties the whole builder. An inline buffer stays with the
// builder, while a heap block becomes the string.
base::QKRef<data::IQKString> UTF16Builder::CreateString(int length) {
  if (length < 0 || length > length_) QKAssert::BailBounds(length, ToSize(length_) + 1);
  data::IQKString *string;
  if (IsInline()) {
    string = UTF16Factory::Create(buffer_ ? buffer_ : kNoUnits, length);
  } else {
    // Shrunk to the string's exact size; the string owns the block from here.
    void *block = QKMalloc::Realloc(BlockStart(), UTF16Factory::BlockBytes(ToSize(length)));
    string = UTF16Factory::PutHeader(block, length);
    ResetToInline();
  }
  length_ = 0;
  return base::QKAdopt(string);
}

}  // namespace impl
}  // namespace qkfoundation
