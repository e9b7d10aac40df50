#include "ncomm/NCException.h"

#include <cstdarg>

#include "data/IQKString.h"

namespace qkfoundation {
namespace ncomm {

using data::IQKString;

NCException::NCException(IQKString *reason, IQKString *message)
    : QKException(message), reason_(reason) {}

IQKString *NCException::ReasonCode() {
  return reason_.Get();
}

void NCException::Throw(IQKString *reason, IQKString *message) {
  throw NCException(reason, message);
}

void NCException::Throw(IQKString *reason, const char *format, ...) {
  va_list args;
  va_start(args, format);
  base::QKRef<IQKString> message;
  try {
    message = IQKString::CreateWithFormat(format, args);
  } catch (...) {  // a format the formatter refuses: the arguments still end
    va_end(args);
    throw;
  }
  va_end(args);
  throw NCException(reason, message.Get());
}

}  // namespace ncomm
}  // namespace qkfoundation
