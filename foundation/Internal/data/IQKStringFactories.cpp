#include <climits>
#include <cstring>

#include "base/QKAssert.h"
#include "base/QKExceptions.h"
#include "base/QKVarArgs.h"
#include "data/IQKEncoding.h"
#include "data/IQKString.h"
#include "data/QKStringLiteral.h"
#include "data/UTF16Factory.h"
#include "data/UTF16String.h"
#include "impl/UTF16Builder.h"

namespace qkfoundation {
namespace data {

using base::QKAssert;
using base::QKRef;

namespace {

// The units before the NUL unit, as a 32-bit length.
int TerminatedLength(const unsigned short *s) {
  std::size_t n = 0;
  while (s[n]) ++n;
  if (n > INT_MAX) base::QKOutOfMemory::Throw();
  return static_cast<int>(n);
}

// A count of units or bytes given as size_t: "length < 0" when it is negative
// as a signed value, QKNullPtr for a null block, QKOutOfMemory beyond 32 bits.
int CheckedLength(std::size_t n, const void *block) {
  QKAssert::CheckBlock(static_cast<long>(n), block);
  if (n > INT_MAX) base::QKOutOfMemory::Throw();
  return static_cast<int>(n);
}

QKRef<IQKString> Owned(IQKString *string) {
  return base::QKAdopt(string);
}

bool IsAscii(const char *bytes, std::size_t n) {
  unsigned char any = 0;
  for (std::size_t i = 0; i < n; ++i) any |= static_cast<unsigned char>(bytes[i]);
  return any < 0x80;
}

}  // namespace

IQKString *IQKString::String() {
  return QKStringMakeLiteral("", 0);
}

IQKString *IQKString::String(const unsigned short *s) {
  return Create(s).AutoRelease();
}

QKRef<IQKString> IQKString::Create(const unsigned short *s) {
  QKAssert::CheckNotNull(s);
  return Owned(UTF16Factory::Create(s, TerminatedLength(s)));
}

IQKString *IQKString::String(const unsigned short *s, std::size_t n) {
  return Create(s, n).AutoRelease();
}

QKRef<IQKString> IQKString::Create(const unsigned short *s, std::size_t n) {
  return Owned(UTF16Factory::Create(s, CheckedLength(n, s)));
}

IQKString *IQKString::String(IQKString *s) {
  return Create(s).AutoRelease();
}

QKRef<IQKString> IQKString::Create(IQKString *s) {
  QKAssert::CheckNotNull(s);
  return Owned(UTF16Factory::Create(s, util::QKRange{0, static_cast<uint64_t>(s->Length())}));
}

IQKString *IQKString::Wrap(const unsigned short *s, base::IQKAllocator *a) {
  return CreateWrapper(s, a).AutoRelease();
}

QKRef<IQKString> IQKString::CreateWrapper(const unsigned short *s, base::IQKAllocator *a) {
  QKAssert::CheckNotNull(s);
  QKAssert::CheckNotNull(a);
  return Owned(UTF16Factory::CreateWrapper(s, TerminatedLength(s), a));
}

IQKString *IQKString::UTF8String(const char *s) {
  return String(s, IQKEncoding::UTF8());
}

IQKString *IQKString::UTF8String(const char *s, std::size_t n) {
  return String(s, n, IQKEncoding::UTF8());
}

IQKString *IQKString::String(const char *s, IQKEncoding *e) {
  return Create(s, e).AutoRelease();
}

QKRef<IQKString> IQKString::Create(const char *s, IQKEncoding *e) {
  QKAssert::CheckNotNull(s);
  return Create(s, std::strlen(s), e);
}

IQKString *IQKString::String(const char *s, std::size_t n, IQKEncoding *e) {
  return Create(s, n, e).AutoRelease();
}

QKRef<IQKString> IQKString::Create(const char *s, std::size_t n, IQKEncoding *e) {
  // 7-bit text in UTF-8, the encoding of the wire and of most callers, is its
  // bytes: no decoding passes.
  if (s && e == IQKEncoding::UTF8() && n <= INT_MAX && IsAscii(s, n)) {
    return Owned(UTF16Factory::CreateFromAscii(s, static_cast<int>(n)));
  }
  // The builder throws "decode failed" before a partial text can escape. Short
  // texts (names, keys, values on the wire) decode on the stack and take one
  // allocation of their exact size.
  impl::UTF16BuilderT<255> builder;
  builder.Append(s, n, e);
  return builder.CreateString(builder.Length());
}

IQKString *IQKString::Format(const char *format, ...) {
  IQKString *string = nullptr;
  QK_WITH_VARARGS(format, string = Format(format, args));
  return string;
}

IQKString *IQKString::Format(const char *format, base::QKVaList args) {
  impl::UTF16BuilderT<255> builder;
  builder.AppendFormat(format, args);
  return builder.ToString(builder.Length());
}

QKRef<IQKString> IQKString::CreateWithFormat(const char *format, ...) {
  QKRef<IQKString> string;
  QK_WITH_VARARGS(format, string = CreateWithFormat(format, args));
  return string;
}

QKRef<IQKString> IQKString::CreateWithFormat(const char *format, base::QKVaList args) {
  impl::UTF16BuilderT<255> builder;
  builder.AppendFormat(format, args);
  return builder.CreateString(builder.Length());
}

}  // namespace data
}  // namespace qkfoundation
