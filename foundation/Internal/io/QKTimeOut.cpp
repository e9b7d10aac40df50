#include "io/QKTimeOut.h"

#include <cstdarg>

#include "base/QKRef.h"
#include "data/IQKString.h"

namespace qkfoundation {
namespace io {

QKTimeOut::QKTimeOut(data::IQKString *message) : QKException(message) {}

void QKTimeOut::Throw(const char *format, ...) {
  va_list args;
  va_start(args, format);
  base::QKRef<data::IQKString> message;
  try {
    message = data::IQKString::CreateWithFormat(format, args);
  } catch (...) {  // a format the formatter refuses: the arguments still end
    va_end(args);
    throw;
  }
  va_end(args);
  throw QKTimeOut(message);
}

}  // namespace io
}  // namespace qkfoundation
