#include "io/QKEndOfFile.h"

#include <cstdarg>

#include "base/QKRef.h"
#include "base/QKVarArgs.h"
#include "data/IQKString.h"

namespace qkfoundation {
namespace io {

QKEndOfFile::QKEndOfFile(data::IQKString *message) : QKException(message), channelId_(0) {}

QKEndOfFile::QKEndOfFile(data::IQKString *message, int channelId)
    : QKException(message), channelId_(channelId) {}

void QKEndOfFile::Throw(const char *format, ...) {
  base::QKRef<data::IQKString> message;
  QK_WITH_VARARGS(format, message = data::IQKString::CreateWithFormat(format, args));
  throw QKEndOfFile(message);
}

}  // namespace io
}  // namespace qkfoundation
