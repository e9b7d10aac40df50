#include "data/IQKString.h"

#include <cctype>
#include <cstring>
#include <cwctype>

#include "base/IQKAllocator.h"
#include "base/IQKAutoReleasePool.h"
#include "base/QKAssert.h"
#include "base/QKExceptions.h"
#include "base/QKTypeMemo.h"
#include "data/IQKEncoding.h"
#include "data/IQKMutableString.h"
#include "data/IQKStringAppender.h"
#include "data/QKStringHash.h"
#include "data/UTF16Factory.h"
#include "data/UTF16String.h"
#include "impl/UTF16Builder.h"

namespace qkfoundation {
namespace data {

using base::QKAssert;
using util::QKRange;

namespace {

// Units read from strings without a UTF-16 buffer go through a stack window
// of this size, so comparing, searching, hashing and encoding allocate
// nothing.
constexpr int kWindowUnits = 64;

unsigned long Count(int length) {
  return static_cast<unsigned long>(length);
}

bool IsHighSurrogate(unsigned short unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}

// Whether `count` units of a from aLocation equal those of b from bLocation.
bool UnitsEqual(IQKString *a, uint64_t aLocation, IQKString *b, uint64_t bLocation,
                uint64_t count) {
  const unsigned short *aUnits = a->CharactersPtrNoCopy();
  const unsigned short *bUnits = b->CharactersPtrNoCopy();
  if (aUnits && bUnits) {
    return std::memcmp(aUnits + aLocation, bUnits + bLocation, count * 2) == 0;
  }
  unsigned short aWindow[kWindowUnits];
  unsigned short bWindow[kWindowUnits];
  for (uint64_t done = 0; done < count;) {
    const uint64_t n = count - done < kWindowUnits ? count - done : kWindowUnits;
    const unsigned short *aPart = aUnits ? aUnits + aLocation + done : aWindow;
    const unsigned short *bPart = bUnits ? bUnits + bLocation + done : bWindow;
    if (!aUnits) a->Get(aWindow, QKRange{aLocation + done, n});
    if (!bUnits) b->Get(bWindow, QKRange{bLocation + done, n});
    if (std::memcmp(aPart, bPart, n * 2) != 0) return false;
    done += n;
  }
  return true;
}

// A window that does not end between the two halves of a surrogate pair, so
// that the encoder sees every pair whole.
uint64_t WindowLength(const unsigned short *window, uint64_t n, uint64_t remaining) {
  if (n > 1 && n < remaining && IsHighSurrogate(window[n - 1])) return n - 1;
  return n;
}

}  // namespace

bool IQKString::Equals(IQKType *other) {
  if (other == this) return true;
  if (!other) return false;
  IQKString *string = base::QKFastCast<IQKString>(other);
  if (!string) return false;
  const int length = Length();
  if (string->Length() != length) return false;
  return UnitsEqual(this, 0, string, 0, Count(length));
}

uint32_t IQKString::Hash() {
  const int length = Length();
  if (const unsigned short *units = CharactersPtrNoCopy()) {
    return QKStringHash::Of(units, length);
  }
  unsigned short sample[QKStringHash::kSampleUnits];
  if (length <= QKStringHash::kSampleUnits) {
    Get(sample, QKRange{0, Count(length)});
  } else {
    Get(sample, QKRange{0, 8});
    Get(sample + 8, QKRange{Count(length) - 8, 8});
  }
  return QKStringHash::OfSample(length, sample);
}

void IQKString::Describe(IQKStringAppender &out) {
  out.Append(this);
}

IQKString *IQKString::Copy() {
  return UTF16Factory::Create(this, QKRange{0, Count(Length())});
}

void IQKString::Get(unsigned short *dst, QKRange range) {
  QKAssert::CheckRange(range, Count(Length()));
  QKAssert::CheckBlock(static_cast<long>(range.length), dst);
  if (range.length == 0) return;
  if (const unsigned short *units = CharactersPtrNoCopy()) {
    std::memcpy(dst, units + range.location, range.length * 2);
    return;
  }
  for (uint64_t i = 0; i < range.length; ++i) {
    dst[i] = Get(static_cast<int>(range.location + i));
  }
}

const unsigned short *IQKString::CharactersPtr() {
  if (const unsigned short *units = CharactersPtrNoCopy()) return units;
  const int length = Length();
  // Zero-filled, so the NUL is already there.
  auto *copy = static_cast<unsigned short *>(base::IQKAutoReleasePool::TempMemory(
      (Count(length) + 1) * sizeof(unsigned short), base::IQKAllocator::Malloc()));
  Get(copy, QKRange{0, Count(length)});
  return copy;
}

std::size_t IQKString::GetBytes(QKRange range, IQKEncoding *encoding, char loss, char *dst,
                                std::size_t capacity, std::size_t &written) {
  QKAssert::CheckRange(range, Count(Length()));
  if (capacity != 0) QKAssert::CheckBlock(static_cast<long>(capacity), dst);
  QKAssert::CheckNotNull(encoding);
  written = 0;
  const auto lossByte = static_cast<uint8_t>(loss);
  const unsigned short *units = CharactersPtrNoCopy();

  if (!dst) {
    if (units) {
      written = encoding->EncodePreflight(units + range.location, range.length, lossByte);
      return range.length;
    }
    unsigned short window[kWindowUnits];
    for (uint64_t offset = 0; offset < range.length;) {
      const uint64_t remaining = range.length - offset;
      uint64_t n = remaining < kWindowUnits ? remaining : kWindowUnits;
      Get(window, QKRange{range.location + offset, n});
      n = WindowLength(window, n, remaining);
      written += encoding->EncodePreflight(window, n, lossByte);
      offset += n;
    }
    return range.length;
  }

  auto *out = reinterpret_cast<uint8_t *>(dst);
  if (units) {
    return encoding->Encode(units + range.location, range.length, lossByte, out, capacity, written);
  }
  std::size_t consumed = 0;
  unsigned short window[kWindowUnits];
  while (consumed < range.length) {
    const uint64_t remaining = range.length - consumed;
    uint64_t n = remaining < kWindowUnits ? remaining : kWindowUnits;
    Get(window, QKRange{range.location + consumed, n});
    n = WindowLength(window, n, remaining);
    std::size_t bytes = 0;
    const std::size_t taken = encoding->Encode(window, n, lossByte, out, capacity, bytes);
    consumed += taken;
    written += bytes;
    out += bytes;
    capacity -= bytes;
    if (taken < n) break;
  }
  return consumed;
}

bool IQKString::GetCString(char *buffer, std::size_t size, IQKEncoding *encoding) {
  // No room even for the NUL.
  if (size == 0) return false;
  QKAssert::CheckNotNull(buffer);
  QKAssert::CheckNotNull(encoding);
  const int length = Length();
  std::size_t written = 0;
  const std::size_t consumed =
      GetBytes(QKRange{0, Count(length)}, encoding, 0, buffer, size - 1, written);
  buffer[written] = '\0';
  return consumed == Count(length);
}

const char *IQKString::CString(IQKEncoding *encoding) {
  QKAssert::CheckNotNull(encoding);
  const std::size_t size = encoding->MaxBytesForChars(Count(Length())) + 1;
  auto *buffer =
      static_cast<char *>(base::IQKAutoReleasePool::TempMemory(size, base::IQKAllocator::Malloc()));
  if (!GetCString(buffer, size, encoding)) base::IQKException::Throw("IQKString::CString failed");
  return buffer;
}

const char *IQKString::UTF8String() {
  return CString(IQKEncoding::UTF8());
}

void IQKString::Get(unsigned short *dst) {
  Get(dst, QKRange{0, Count(Length())});
}

IQKString *IQKString::SubString(int start) {
  const int64_t length = Length();
  return SubString(
      QKRange{static_cast<uint64_t>(int64_t{start}), static_cast<uint64_t>(length - start)});
}

IQKString *IQKString::SubString(QKRange range) {
  return AutoRelease(static_cast<IQKString *>(UTF16Factory::Create(this, range)));
}

IQKString *IQKString::SubString(int start, int end) {
  return SubString(
      QKRange{static_cast<uint64_t>(int64_t{start}), static_cast<uint64_t>(int64_t{end} - start)});
}

IQKString *IQKString::Concat(IQKString *other) {
  QKAssert::CheckNotNull(other);
  return AutoRelease(static_cast<IQKString *>(UTF16Factory::Create(this, other)));
}

QKRange IQKString::Find(IQKString *s) {
  return Find(s, QKRange{0, Count(Length())});
}

QKRange IQKString::Find(IQKString *s, QKRange range) {
  QKAssert::CheckRange(range, Count(Length()));
  QKAssert::CheckNotNull(s);
  const uint64_t m = Count(s->Length());
  if (m > range.length || range.length == 0) return QKRange::NotFound();
  if (m == 0) return QKRange{range.location, 0};
  for (uint64_t i = 0; i <= range.length - m; ++i) {
    if (UnitsEqual(this, range.location + i, s, 0, m)) return QKRange{range.location + i, m};
  }
  return QKRange::NotFound();
}

bool IQKString::HasPrefix(IQKString *s) {
  QKAssert::CheckNotNull(s);
  const int m = s->Length();
  if (m > Length()) return false;
  return UnitsEqual(this, 0, s, 0, Count(m));
}

bool IQKString::HasSuffix(IQKString *s) {
  QKAssert::CheckNotNull(s);
  const int m = s->Length();
  const int length = Length();
  if (m > length) return false;
  return UnitsEqual(this, Count(length - m), s, 0, Count(m));
}

IQKMutableString *IQKString::MutableString() {
  IQKMutableString *copy = IQKMutableString::String(Length());
  copy->Append(this);
  return copy;
}

bool IQKString::IsWhitespace(unsigned short unit) {
  if (unit < 128) return std::isspace(unit) != 0;
  return std::iswspace(static_cast<wint_t>(unit)) != 0;
}

IQKString *IQKString::TrimWhitespace() {
  const int length = Length();
  if (length == 0 || (!IsWhitespace(Get(0)) && !IsWhitespace(Get(length - 1)))) {
    return AutoRelease(Copy());
  }
  impl::UTF16BuilderT<255> builder;
  builder.Append(this);
  builder.TrimWhitespace();
  return builder.ToString(builder.Length());
}

IQKString *IQKString::ToLowercase() {
  impl::UTF16BuilderT<255> builder;
  builder.Append(this);
  builder.ToLowercase();
  return builder.ToString(builder.Length());
}

IQKString *IQKString::ToUppercase() {
  impl::UTF16BuilderT<255> builder;
  builder.Append(this);
  builder.ToUppercase();
  return builder.ToString(builder.Length());
}

IQKString *IQKString::ToUTF16Rep() {
  if (CharactersPtrNoCopy()) {
    base::QKRef<IQKString> copy = base::QKAdopt(Copy());
    if (copy->CharactersPtrNoCopy()) return copy.AutoRelease();
  }
  return AutoRelease(
      static_cast<IQKString *>(UTF16Factory::Create(this, QKRange{0, Count(Length())})));
}

}  // namespace data
}  // namespace qkfoundation
