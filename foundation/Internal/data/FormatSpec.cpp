/*
 * Turns one printf-style conversion into text. The constructor parses flags, width, precision,
 * length and conversion character in that order, moving the caller's cursor and copying what it
 * accepts into spec_. Write then takes the argument and either appends the text itself, as for
 * objects, strings and characters, or has the system formatter render it from spec_ through
 * FormatGeneric and Render. Args is shared by reference, so Write must run once per conversion and
 * in format order, or later conversions read the wrong argument.
 */
#include "data/FormatSpec.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <typeinfo>

#include "__posix__/QKStr_np.h"
#include "base/IQKType.h"
#include "base/QKExceptions.h"
#include "data/IQKStringAppender.h"
#include "util/QKDebug.h"

namespace qkfoundation {
namespace data {

using base::QKIllegalArgument;

const char FormatSpec::WhiteSpace[17] = "                ";

namespace {

const char kNull[] = "(null)";

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Pairs with the malloc in Render, so the block is freed even when the appender throws.
struct FreeBlock {
  void operator()(char *block) const { std::free(block); }
};

}  // namespace

FormatSpec::FormatSpec(AsciiIter &cursor, IQKStringAppender &out) : cursor_(cursor), out_(out) {
  spec_[0] = '%';
  ParseFlags();
  ParseWidth();
  ParsePrecision();
  ParseLength();
  ParseSpecChar();
  spec_[specLength_] = '\0';
}

char FormatSpec::Take() {
  // Index 14 of spec_ is kept for the terminator, so at most 13 characters fit after '%'.
  if (specLength_ >= kMaxSpecLength) QKIllegalArgument::Throw("Invalid format spec");
  const char c = *cursor_.next++;
  spec_[specLength_++] = c;
  return c;
}

int FormatSpec::TakeNumber() {
  int value = 0;
  while (IsDigit(*cursor_.next)) {
    const int digit = *cursor_.next - '0';
    // Tested before multiplying, so value cannot overflow: after 214748364 a 7 gives INT_MAX,
    // while an 8 is checked against 214748363 and throws.
    if (value > (INT_MAX - digit) / 10) QKIllegalArgument::Throw("Invalid format spec");
    value = value * 10 + digit;
    Take();
  }
  return value;
}

// Flags count only before the width: in "%0-5d" the 0 is read as the width, and the '-' then fails
// in ParseSpecChar.
void FormatSpec::ParseFlags() {
  for (;;) {
    const char c = *cursor_.next;
    if (c != ' ' && c != '#' && c != '+' && c != '-') return;
    if (c == '-') leftAlign_ = true;
    Take();
  }
}

void FormatSpec::ParseWidth() {
  // '0' is the first digit of the width; it stays in the conversion text, so the
  // system formatter still fills with zeros.
  if (*cursor_.next == '*') QKIllegalArgument::Throw("'*' not supported as field width");
  if (IsDigit(*cursor_.next)) width_ = TakeNumber();
}

void FormatSpec::ParsePrecision() {
  if (*cursor_.next != '.') return;
  Take();
  if (*cursor_.next == '*') QKIllegalArgument::Throw("'*' not supported as field precision");
  // With no digits after the point this is 0, so "%.f" asks for precision 0, unlike the -1 that
  // means none was given.
  precision_ = TakeNumber();
}

void FormatSpec::ParseLength() {
  while (*cursor_.next == 'h' || *cursor_.next == 'l') {
    if (Take() == 'l') ++longCount_;
  }
}

void FormatSpec::ParseSpecChar() {
  // The character is checked before Take, so the cursor never moves past the zero that ends the
  // format.
  const char c = *cursor_.next;
  switch (c) {
    case '@':
    case '&':
    case 's':
    case 'S':
    case 'p':
    case 'n':
      argClass_ = 1;
      break;
    case 'c':
    case 'C':
    case 'd':
    case 'i':
    case 'o':
    case 'u':
    case 'x':
    case 'X':
      argClass_ = 0;
      break;
    case 'e':
    case 'E':
    case 'f':
    case 'g':
    case 'G':
      argClass_ = 2;
      break;
    default:  // the end of the format included
      QKIllegalArgument::Throw("Invalid format spec");
  }
  conversion_ = Take();
}

void FormatSpec::Write(Args &args) {
  switch (conversion_) {
    case '@': {
      IQKType *object = va_arg(args.list, IQKType *);
      if (object) {
        object->Describe(out_);
      } else {
        out_.AppendAscii(kNull, sizeof kNull - 1);
      }
      return;
    }
    case '&': {
      IQKType *object = va_arg(args.list, IQKType *);
      if (object) {
        util::QKDebug::TypeName(typeid(*object), out_);
      } else {
        out_.AppendAscii(kNull, sizeof kNull - 1);
      }
      return;
    }
    case 's':
      FormatString(va_arg(args.list, const char *));
      return;
    case 'S':
      FormatString(va_arg(args.list, const unsigned short *));
      return;
    case 'c':
    case 'C': {
      // The argument arrives promoted to int; 0x141 becomes 0x41 for 'c' and stays 0x141 for 'C'.
      const unsigned mask = conversion_ == 'c' ? 0xFFu : 0xFFFFu;
      const unsigned short unit = static_cast<unsigned short>(va_arg(args.list, int) & mask);
      out_.Append(&unit, 1);
      return;
    }
    case 'n':
      // Never stores through the pointer: the argument is consumed, no text.
      if (!va_arg(args.list, void *)) out_.AppendAscii(kNull, sizeof kNull - 1);
      return;
    default:
      FormatGeneric(args);
  }
}

void FormatSpec::AppendBlanks(int count) {
  for (; count >= 16; count -= 16) out_.AppendAscii(WhiteSpace, 16);
  if (count > 0) out_.AppendAscii(WhiteSpace, static_cast<std::size_t>(count));
}

void FormatSpec::FormatString(const char *s) {
  if (!s) {
    out_.AppendAscii(kNull, sizeof kNull - 1);
    return;
  }
  // With a precision, strnlen reads no further than that many bytes, so s needs no terminator
  // within them.
  const std::size_t n =
      precision_ >= 0 ? strnlen(s, static_cast<std::size_t>(precision_)) : std::strlen(s);
  // For "%-8.3s" and "abcdef", n is 3 and pad is 5, so "abc" is followed by five blanks; with no
  // width, the -1 makes pad negative and nothing is filled.
  const long long pad = static_cast<long long>(width_) - static_cast<long long>(n);
  if (!leftAlign_ && pad > 0) AppendBlanks(static_cast<int>(pad));
  out_.AppendAscii(s, n);
  if (leftAlign_ && pad > 0) AppendBlanks(static_cast<int>(pad));
}

void FormatSpec::FormatString(const unsigned short *s) {
  if (!s) {
    out_.AppendAscii(kNull, sizeof kNull - 1);
    return;
  }
  std::size_t n = 0;
  // Precision counts 16-bit units, and the loop tests the limit before it reads s[n], so it bounds
  // the read here too.
  const std::size_t limit = precision_ >= 0 ? static_cast<std::size_t>(precision_) : SIZE_MAX;
  while (n < limit && s[n] != 0) ++n;
  const long long pad = static_cast<long long>(width_) - static_cast<long long>(n);
  if (!leftAlign_ && pad > 0) AppendBlanks(static_cast<int>(pad));
  out_.Append(s, n);
  if (leftAlign_ && pad > 0) AppendBlanks(static_cast<int>(pad));
}

template <class T>
void FormatSpec::Render(T value) {
  char buffer[256];
  const int length = QKStrSNPrintf_np(buffer, sizeof buffer, spec_, value);
  if (length < 0) return;
  // The length leaves out the terminator, so 255 characters fit and 256 do not; 1e300 with "%f"
  // needs 308.
  if (static_cast<std::size_t>(length) < sizeof buffer) {
    out_.AppendAscii(buffer, static_cast<std::size_t>(length));
    return;
  }
  // A wide field or a large "%f" does not fit: render it again, whole.
  const std::size_t size = static_cast<std::size_t>(length) + 1;
  std::unique_ptr<char, FreeBlock> block(static_cast<char *>(std::malloc(size)));
  if (!block) base::QKOutOfMemory::Throw();
  const int written = QKStrSNPrintf_np(block.get(), size, spec_, value);
  if (written <= 0) return;
  const std::size_t count =
      static_cast<std::size_t>(written) < size ? static_cast<std::size_t>(written) : size - 1;
  out_.AppendAscii(block.get(), count);
}

void FormatSpec::FormatGeneric(Args &args) {
  switch (argClass_) {
    case 2:
      Render(va_arg(args.list, double));
      return;
    case 1: {
      void *pointer = va_arg(args.list, void *);
      if (pointer) {
        Render(pointer);
      } else {
        out_.AppendAscii(kNull, sizeof kNull - 1);
      }
      return;
    }
    default:
      // The type read must match the one passed; an 'h' argument was promoted to int by the call,
      // so it takes the last branch.
      if (longCount_ >= 2) {
        Render(va_arg(args.list, long long));
      } else if (longCount_ == 1) {
        Render(va_arg(args.list, long));
      } else {
        Render(va_arg(args.list, int));
      }
  }
}

}  // namespace data
}  // namespace qkfoundation
