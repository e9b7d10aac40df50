#pragma once

#include <cstddef>

#include "base/QKVarArgs.h"
#include "data/IQKString.h"

namespace qkfoundation {
namespace data {

// The editable string. Editing operations return the string itself so calls
// chain; positions and ranges outside the text throw QKOutOfRange and leave it
// unchanged. Not locked: one thread edits at a time. Copy() is an immutable
// snapshot.
class IQKMutableString : public IQKString {
 public:
  // An empty string; a capacity above its 255 inline units reserves a heap
  // block at once. A negative capacity throws QKIllegalArgument "size < 0".
  static IQKMutableString *String(int capacity);
  static base::QKRef<IQKMutableString> Create(int capacity);

  virtual IQKMutableString &Append(const char *bytes, std::size_t count, IQKEncoding *encoding) = 0;
  virtual IQKMutableString &AppendFormat(const char *format, base::QKVaList args) = 0;
  virtual IQKMutableString &Insert(int at, IQKString *s);
  virtual IQKMutableString &Insert(int at, IQKString *s, util::QKRange range) = 0;
  virtual IQKMutableString &Insert(int at, const unsigned short *units);
  virtual IQKMutableString &Insert(int at, const unsigned short *units, std::size_t count) = 0;
  virtual IQKMutableString &Delete(util::QKRange range) = 0;
  // Empties the text and keeps the capacity.
  virtual IQKMutableString &Clear() = 0;
  virtual IQKMutableString &TrimWhitespace() = 0;
  virtual IQKMutableString &Replace(util::QKRange range, IQKString *s) = 0;
  // The text as a new immutable string; this string is empty afterwards.
  virtual base::QKRef<IQKString> CreateImmutable() = 0;

  IQKMutableString &Append(IQKString *s);
  IQKMutableString &Append(IQKString *s, util::QKRange range);
  IQKMutableString &Append(const unsigned short *units);
  IQKMutableString &Append(const unsigned short *units, std::size_t count);
  IQKMutableString &AppendChar(unsigned short unit);
  IQKMutableString &Append(const char *s, IQKEncoding *encoding);
  IQKMutableString &AppendInt(int v);
  IQKMutableString &AppendLong(long long v);
  IQKMutableString &AppendDouble(double v);
  IQKMutableString &AppendFormat(const char *format, ...);
  // Removes s from the end while the text ends with it, then from the start
  // while it starts with it; an empty s changes nothing.
  IQKMutableString &Trim(IQKString *s);
  // The whole text becomes s.
  IQKMutableString &ReplaceAll(IQKString *s);
  // Replaces every occurrence of find, never searching inside an inserted
  // replacement; an empty find changes nothing. Returns the replacements.
  int FindAndReplace(IQKString *find, IQKString *replacement);
  // CreateImmutable, autoreleased.
  IQKString *ToImmutable();
};

}  // namespace data
}  // namespace qkfoundation
