#pragma once

#include <cstddef>

#include "base/QKVarArgs.h"
#include "util/QKRange.h"

namespace qkfoundation {
namespace data {
class IQKEncoding;
class IQKString;

// The text sink that every Describe and the formatter write into. Not
// reference-counted; usually a builder on the caller's stack.
class IQKStringAppender {
 public:
  virtual ~IQKStringAppender();
  // Bytes decoded with `encoding`; QKIllegalArgument "decode failed" when the
  // encoding does not consume them all.
  virtual void Append(const char *bytes, std::size_t count, IQKEncoding *encoding) = 0;
  // 7-bit text, one unit per byte. Default: Append with the ASCII encoding.
  virtual void AppendAscii(const char *text, std::size_t count);
  // The units of `range` of s.
  virtual void Append(IQKString *s, util::QKRange range) = 0;
  virtual void Append(const unsigned short *units, std::size_t count) = 0;

  // Null pointers throw QKNullPtr.
  void Append(const char *s, IQKEncoding *encoding);
  void AppendAscii(const char *s);
  void Append(IQKString *s);
  // The units before the NUL unit.
  void Append(const unsigned short *s);
  // The formatter (built with it, not with the appender).
  void AppendFormat(const char *format, ...);
  void AppendFormat(const char *format, base::QKVaList args);
};

}  // namespace data
}  // namespace qkfoundation
