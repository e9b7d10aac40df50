#include "ncomm/NCException.h"

#include <cstdarg>

#include "base/QKVarArgs.h"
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
  base::QKRef<IQKString> message;
  QK_WITH_VARARGS(format, message = IQKString::CreateWithFormat(format, args));
  throw NCException(reason, message.Get());
}

}  // namespace ncomm
}  // namespace qkfoundation
