/*
 * Collects text from several sources as UTF-8 in one contiguous buffer. Each append works out how
 * many bytes it needs, calls Grow, writes at the old end and then advances length_. Text in other
 * encodings passes through a temporary UTF16BuilderT before it is encoded. The buffer is either
 * the inline one or a heap block owned by the builder, and IsInline decides which of the two is
 * freed or reallocated.
 */
#include "impl/UTF8Builder.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "base/QKAssert.h"
#include "base/QKExceptions.h"
#include "base/QKMalloc.h"
#include "data/IQKEncoding.h"
#include "data/IQKString.h"
#include "impl/UTF16Builder.h"

namespace qkfoundation {
namespace impl {

using base::QKAssert;
using base::QKMalloc;

namespace {

// Growth steps of 512 bytes, with one spare byte for a NUL.
constexpr std::size_t kStep = 512;
// Leaves one whole step below INT_MAX, so the rounded size in Grow still fits the int capacity_.
constexpr std::size_t kMaxBytes = INT_MAX - kStep;

}  // namespace

UTF8Builder::UTF8Builder(char *inlineBuffer, unsigned short inlineCapacity)
    : buffer_(inlineBuffer),
      length_(0),
      capacity_(inlineCapacity),
      inline_capacity_(inlineCapacity),
      inline_buffer_(inlineBuffer) {}

UTF8Builder::~UTF8Builder() {
  if (!IsInline()) QKMalloc::Free(buffer_);
}

void UTF8Builder::Grow(std::size_t need) {
  if (static_cast<std::size_t>(capacity_ - length_) >= need) return;
  const std::size_t length = static_cast<std::size_t>(length_);
  // Testing need by itself first keeps the sum from wrapping around.
  if (need > kMaxBytes || length + need > kMaxBytes) base::QKOutOfMemory::Throw();
  // Adding a full step before rounding down makes size exceed length + need, which leaves the NUL
  // byte: 511 bytes give 512, while 512 give 1024.
  const std::size_t size = (length + need + kStep) & ~(kStep - 1);
  char *block;
  // The inline buffer is part of the object and cannot be reallocated, so the first move copies
  // the text by hand.
  if (IsInline()) {
    block = static_cast<char *>(QKMalloc::Malloc(size));
    if (length) std::memcpy(block, buffer_, length);
  } else {
    block = static_cast<char *>(QKMalloc::Realloc(buffer_, size));
  }
  buffer_ = block;
  capacity_ = static_cast<int>(size - 1);
}

void UTF8Builder::Append(const char *bytes, std::size_t count, data::IQKEncoding *encoding) {
  QKAssert::CheckBlock(static_cast<long>(count), bytes);
  QKAssert::CheckNotNull(encoding);
  if (encoding == data::IQKEncoding::ASCII() || encoding == data::IQKEncoding::UTF8()) {
    AppendAscii(bytes, count);
    return;
  }
  UTF16BuilderT<255> units;
  units.Append(bytes, count, encoding);
  Append(units.Units(), static_cast<std::size_t>(units.Length()));
}

void UTF8Builder::AppendAscii(const char *text, std::size_t count) {
  QKAssert::CheckBlock(static_cast<long>(count), text);
  Grow(count);
  if (count) std::memcpy(buffer_ + length_, text, count);
  length_ += static_cast<int>(count);
}

void UTF8Builder::Append(data::IQKString *s, util::QKRange range) {
  QKAssert::CheckNotNull(s);
  data::IQKEncoding *utf8 = data::IQKEncoding::UTF8();
  std::size_t size = 0;
  s->GetBytes(range, utf8, 0, nullptr, 0, size);
  // Must come before buffer_ + length_ is formed, because growing can move the buffer.
  Grow(size);
  std::size_t written = 0;
  if (size) s->GetBytes(range, utf8, 0, buffer_ + length_, size, written);
  length_ += static_cast<int>(written);
}

void UTF8Builder::Append(const unsigned short *units, std::size_t count) {
  QKAssert::CheckBlock(static_cast<long>(count), units);
  data::IQKEncoding *utf8 = data::IQKEncoding::UTF8();
  const std::size_t size = utf8->EncodePreflight(units, count, 0);
  Grow(size);
  std::size_t written = 0;
  if (size) {
    utf8->Encode(units, count, 0, reinterpret_cast<uint8_t *>(buffer_ + length_), size, written);
  }
  length_ += static_cast<int>(written);
}

void UTF8Builder::EnsureCapacity(int count) {
  if (count < 0) QKAssert::BailBlock(count, nullptr);
  Grow(static_cast<std::size_t>(count));
  // Unlike a plain reservation this advances length_ as well, so the new bytes count as text
  // before the caller has filled them.
  length_ += count;
}

}  // namespace impl
}  // namespace qkfoundation
