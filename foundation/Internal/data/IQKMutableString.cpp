/*
 * Reduces the many ways of editing a string to a few primitives: inserting a range or counted
 * units, deleting, replacing and finding. Appending is insertion at Length(), and numbers are
 * printed to ASCII first and then appended. Trim and FindAndReplace loop over those primitives, so
 * the length changes between their rounds and is read again each time.
 */
#include "data/IQKMutableString.h"

#include <cstring>

#include "__posix__/QKStr_np.h"
#include "base/QKAssert.h"
#include "base/QKMalloc.h"
#include "base/QKVarArgs.h"
#include "data/IQKEncoding.h"
#include "data/MutableString.h"

namespace qkfoundation {
namespace data {

using base::QKAssert;
using base::QKRef;
using util::QKRange;

namespace {

QKRange Whole(IQKString *s) {
  return QKRange{0, static_cast<uint64_t>(s->Length())};
}

// Appends what printf makes of one value as ASCII. A text longer than the
// small buffer is printed again into one of its size rather than cut.
template <std::size_t N, class Value>
void AppendPrinted(IQKMutableString &out, const char *format, Value value) {
  char small[N];
  const int length = QKStrSNPrintf_np(small, N, format, value);
  if (length <= 0) return;
  const std::size_t count = static_cast<std::size_t>(length);
  // A length equal to N doesn't fit either, because the terminator needs a byte. With N = 32, "%f"
  // of 1e40 makes 48 characters and takes the second path with a 49-byte block.
  if (count < N) {
    out.Append(small, count, IQKEncoding::ASCII());
    return;
  }
  char *large = static_cast<char *>(base::QKMalloc::Malloc(count + 1));
  // Frees the block on scope exit, including when Append throws.
  struct Free {
    char *block;
    ~Free() { base::QKMalloc::Free(block); }
  } release{large};
  const int again = QKStrSNPrintf_np(large, count + 1, format, value);
  if (again > 0) {
    // The second length is capped at count, so Append never reads beyond the text area of the
    // block.
    const std::size_t written = static_cast<std::size_t>(again) < count ? again : count;
    out.Append(large, written, IQKEncoding::ASCII());
  }
}

}  // namespace

IQKMutableString *IQKMutableString::String(int capacity) {
  return Create(capacity).AutoRelease();
}

QKRef<IQKMutableString> IQKMutableString::Create(int capacity) {
  QKAssert::CheckSize(capacity);
  auto *string = new data::MutableString();
  QKRef<IQKMutableString> owned = base::QKAdopt<IQKMutableString>(string);
  // Smaller requests reserve nothing here; 255 is still below the threshold and 256 is above it.
  if (capacity > 255) string->Builder().Reserve(capacity);
  return owned;
}

IQKMutableString &IQKMutableString::Insert(int at, IQKString *s) {
  QKAssert::CheckNotNull(s);
  return Insert(at, s, Whole(s));
}

IQKMutableString &IQKMutableString::Insert(int at, const unsigned short *units) {
  QKAssert::CheckNotNull(units);
  // The units must end with a zero unit, which is not inserted.
  std::size_t count = 0;
  while (units[count]) ++count;
  return Insert(at, units, count);
}

IQKMutableString &IQKMutableString::Append(IQKString *s) {
  return Insert(Length(), s);
}

IQKMutableString &IQKMutableString::Append(IQKString *s, QKRange range) {
  return Insert(Length(), s, range);
}

IQKMutableString &IQKMutableString::Append(const unsigned short *units) {
  return Insert(Length(), units);
}

IQKMutableString &IQKMutableString::Append(const unsigned short *units, std::size_t count) {
  return Insert(Length(), units, count);
}

IQKMutableString &IQKMutableString::AppendChar(unsigned short unit) {
  return Insert(Length(), &unit, 1);
}

IQKMutableString &IQKMutableString::Append(const char *s, IQKEncoding *encoding) {
  QKAssert::CheckNotNull(s);
  return Append(s, std::strlen(s), encoding);
}

IQKMutableString &IQKMutableString::AppendInt(int v) {
  // The longest 32-bit value, -2147483648, has 11 characters and fits the small buffer.
  AppendPrinted<16>(*this, "%d", v);
  return *this;
}

IQKMutableString &IQKMutableString::AppendLong(long long v) {
  AppendPrinted<32>(*this, "%lld", v);
  return *this;
}

IQKMutableString &IQKMutableString::AppendDouble(double v) {
  AppendPrinted<32>(*this, "%f", v);
  return *this;
}

IQKMutableString &IQKMutableString::AppendFormat(const char *format, ...) {
  QK_WITH_VARARGS(format, AppendFormat(format, args));
  return *this;
}

IQKMutableString &IQKMutableString::Trim(IQKString *s) {
  QKAssert::CheckNotNull(s);
  // A snapshot, so trimming by this very string works too.
  QKRef<IQKString> what(s);
  const int m = what->Length();
  // The empty text is at both ends for ever.
  if (m == 0) return *this;
  // Removes whole copies only, from the end first and then from the start. Trimming "ababa" by
  // "ab" finds no suffix, drops two prefixes and leaves "a".
  while (HasSuffix(what))
    Delete(QKRange{static_cast<uint64_t>(Length() - m), static_cast<uint64_t>(m)});
  while (HasPrefix(what)) Delete(QKRange{0, static_cast<uint64_t>(m)});
  return *this;
}

IQKMutableString &IQKMutableString::ReplaceAll(IQKString *s) {
  // Checked before the text goes.
  QKAssert::CheckNotNull(s);
  // Without this exit, Clear() would erase the text that Append() is about to read.
  if (s == this) return *this;
  Clear();
  return Append(s);
}

int IQKMutableString::FindAndReplace(IQKString *find, IQKString *replacement) {
  QKAssert::CheckNotNull(find);
  QKAssert::CheckNotNull(replacement);
  QKRef<IQKString> what(find);
  QKRef<IQKString> with(replacement);
  // An empty search text would match at the same place for ever.
  if (what->IsEmpty()) return 0;
  const uint64_t step = static_cast<uint64_t>(with->Length());
  int replaced = 0;
  uint64_t from = 0;
  for (;;) {
    // The range runs from the resume point to the current end, which each replacement may have
    // moved.
    const QKRange found = Find(what, QKRange{from, static_cast<uint64_t>(Length()) - from});
    if (found.IsNotFound()) return replaced;
    Replace(found, with);
    ++replaced;
    // Resumes behind the inserted text, so a replacement that contains the search text isn't
    // matched again. Replacing "a" by "ab" in "aa" gives "aba" with from = 2, then "abab" with
    // from = 4, and returns 2.
    from = found.location + step;
  }
}

IQKString *IQKMutableString::ToImmutable() {
  return CreateImmutable().AutoRelease();
}

}  // namespace data
}  // namespace qkfoundation
