#pragma once

#include "base/QKVarArgs.h"

namespace qkfoundation {
namespace data {
class IQKStringAppender;
}  // namespace data

namespace util {

// The foundation's printf-like formatter: the system's conversions for
// numbers and pointers, plus "%@" (an object's Describe) and "%&" (its class
// name); pass objects as IQKType*. Format texts are 7-bit and never outside
// text: that goes in through "%s" or "%@".
// IQKStringAppender::AppendFormat forwards here.
class QKFormatter {
 public:
  // Appends to `out`; the caller's va_list is copied, not consumed. A null
  // format throws QKNullPtr; a bad conversion QKIllegalArgument (what was
  // appended before it stays).
  static void AppendFormat(data::IQKStringAppender &out, const char *format, base::QKVaList args);
};

}  // namespace util
}  // namespace qkfoundation
