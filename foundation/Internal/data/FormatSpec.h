#pragma once

#include <cstdarg>

#include "base/QKVarArgs.h"

namespace qkfoundation {
namespace data {
class IQKStringAppender;

// The format cursor: the next character of the format text.
struct AsciiIter {
  const char *next;
};

// The formatter's own copy of the caller's arguments, taken in order.
struct Args {
  explicit Args(base::QKVaList args) { va_copy(list, args.Get()); }
  ~Args() { va_end(list); }
  Args(const Args &) = delete;
  Args &operator=(const Args &) = delete;

  va_list list;
};

// One parsed conversion, from the character after '%' to the conversion
// character.
class FormatSpec {
 public:
  // The source of blank fill, 16 at a time.
  static const char WhiteSpace[17];
  // '%' and conversion character included.
  static constexpr int kMaxSpecLength = 14;

  // Parses; leaves the cursor after the conversion character. Throws
  // QKIllegalArgument for '*' and for an invalid or too long conversion.
  FormatSpec(AsciiIter &cursor, IQKStringAppender &out);

  // Takes the conversion's argument and appends its text.
  void Write(Args &args);

  void FormatString(const char *s);
  void FormatString(const unsigned short *s);
  // Numbers and pointers, through the system formatter.
  void FormatGeneric(Args &args);

 private:
  void ParseFlags();
  void ParseWidth();
  void ParsePrecision();
  void ParseLength();
  void ParseSpecChar();
  // Takes the cursor's character into the conversion text.
  char Take();
  int TakeNumber();
  void AppendBlanks(int count);
  // The system formatter's text of the conversion with one argument, whole.
  template <class T>
  void Render(T value);

  char spec_[kMaxSpecLength + 1];
  int specLength_ = 1;
  bool leftAlign_ = false;
  int width_ = -1;
  int precision_ = -1;
  char conversion_ = 'd';
  int argClass_ = 0;  // 0 integer, 1 object, pointer or string, 2 floating point
  int longCount_ = 0;
  AsciiIter &cursor_;
  IQKStringAppender &out_;
};

}  // namespace data
}  // namespace qkfoundation
