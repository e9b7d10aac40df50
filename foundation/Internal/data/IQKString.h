#pragma once

#include <cstddef>
#include <cstdint>

#include "base/QKRef.h"
#include "base/QKVarArgs.h"
#include "util/IQKCloning.h"
#include "util/QKRange.h"

namespace qkfoundation {
namespace base {
class IQKAllocator;
}  // namespace base

namespace data {
class IQKEncoding;
class IQKMutableList;
class IQKMutableString;
class IQKStringAppender;

// The foundation's text: an immutable, reference-counted run of UTF-16 code
// units with value equality and a content hash. Every kind of string equals
// and hashes like every other kind with the same units.
//
// Ownership: Create* and Copy() hand out an owned reference; the short
// factories and every operation that returns a new string return it
// autoreleased into the calling thread's current pool.
class IQKString : public util::IQKCloning {
 public:
  // The interned empty literal (immortal).
  static IQKString *String();
  // Copies of the NUL-terminated units.
  static IQKString *String(const unsigned short *s);
  static base::QKRef<IQKString> Create(const unsigned short *s);
  // Copies of n units.
  static IQKString *String(const unsigned short *s, std::size_t n);
  static base::QKRef<IQKString> Create(const unsigned short *s, std::size_t n);
  // A new string with all units of s (always a new object).
  static IQKString *String(IQKString *s);
  static base::QKRef<IQKString> Create(IQKString *s);
  // Strings over s itself, which `a` frees when the string dies.
  static IQKString *Wrap(const unsigned short *s, base::IQKAllocator *a);
  static base::QKRef<IQKString> CreateWrapper(const unsigned short *s, base::IQKAllocator *a);
  // Decoding factories: bytes the encoding does not consume completely throw
  // QKIllegalArgument "decode failed".
  static IQKString *UTF8String(const char *s);
  static IQKString *UTF8String(const char *s, std::size_t n);
  static IQKString *String(const char *s, IQKEncoding *e);
  static base::QKRef<IQKString> Create(const char *s, IQKEncoding *e);
  static IQKString *String(const char *s, std::size_t n, IQKEncoding *e);
  static base::QKRef<IQKString> Create(const char *s, std::size_t n, IQKEncoding *e);
  // The formatter's conversions plus "%@" and "%&".
  static IQKString *Format(const char *format, ...);
  static IQKString *Format(const char *format, base::QKVaList args);
  static base::QKRef<IQKString> CreateWithFormat(const char *format, ...);
  static base::QKRef<IQKString> CreateWithFormat(const char *format, base::QKVaList args);

  bool Equals(IQKType *other) override;
  uint32_t Hash() override;
  // Appends the string's own units.
  void Describe(IQKStringAppender &out) override;
  // Default: a new owned immutable copy of the units.
  IQKString *Copy() override;

  virtual int Length() = 0;
  // One unit; an index outside [0, Length()) throws QKOutOfRange.
  virtual unsigned short Get(int index) = 0;
  // The units of `range` into dst.
  virtual void Get(unsigned short *dst, util::QKRange range);
  // NUL-terminated units: the string's own buffer, or a copy in temporary
  // memory of the thread's current pool.
  virtual const unsigned short *CharactersPtr();
  // The string's own UTF-16 buffer, or null when the kind has none.
  virtual const unsigned short *CharactersPtrNoCopy() = 0;
  // Encodes the units of `range` into dst (null: only counts the bytes into
  // `written`); returns the units consumed.
  virtual std::size_t GetBytes(util::QKRange range, IQKEncoding *encoding, char loss, char *dst,
                               std::size_t capacity, std::size_t &written);
  // All units with loss byte 0 into at most size - 1 bytes and a NUL; true
  // when every unit was converted.
  virtual bool GetCString(char *buffer, std::size_t size, IQKEncoding *encoding);
  // NUL-terminated bytes in temporary memory of the thread's current pool;
  // throws QKException "IQKString::CString failed" when a unit does not fit.
  virtual const char *CString(IQKEncoding *encoding);
  virtual const char *UTF8String();

  bool IsEmpty() { return Length() == 0; }
  void Get(unsigned short *dst);
  IQKString *SubString(int start);
  IQKString *SubString(util::QKRange range);
  // [start, end)
  IQKString *SubString(int start, int end);
  IQKString *Concat(IQKString *other);

  // The number at the start of the text (at most its first 31 units); 0 when
  // there is none.
  int IntValue();
  long long LongValue();
  double DoubleValue();
  // The same with a base; no number throws the system error of strtol,
  // strtoll or strtod.
  int ScanInt(int base);
  long long ScanLong(int base);
  double ScanDouble();

  // The first occurrence of s, or the empty result {all ones, 0}.
  util::QKRange Find(IQKString *s);
  util::QKRange Find(IQKString *s, util::QKRange range);
  bool HasPrefix(IQKString *s);
  bool HasSuffix(IQKString *s);
  // The pieces between occurrences of a non-empty separator.
  IQKMutableList *Separate(IQKString *separator);
  IQKMutableString *MutableString();
  IQKString *TrimWhitespace();
  IQKString *ToLowercase();
  IQKString *ToUppercase();
  // A string with a direct UTF-16 buffer holding the same units.
  IQKString *ToUTF16Rep();

  // Whether a unit is white space in the system's character tables.
  static bool IsWhitespace(unsigned short unit);
};

}  // namespace data
}  // namespace qkfoundation
