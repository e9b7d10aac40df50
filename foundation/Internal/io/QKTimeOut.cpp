#include "io/QKTimeOut.h"

#include <cstdarg>

#include "base/QKRef.h"
#include "base/QKVarArgs.h"
#include "data/IQKString.h"

namespace qkfoundation {
namespace io {

QKTimeOut::QKTimeOut(data::IQKString *message) : QKException(message) {}

void QKTimeOut::Throw(const char *format, ...) {
  base::QKRef<data::IQKString> message;
  QK_WITH_VARARGS(format, message = data::IQKString::CreateWithFormat(format, args));
  throw QKTimeOut(message);
}

}  // namespace io
}  // namespace qkfoundation
