#include "io/QKEndOfFile.h"

#include <cstdarg>

#include "base/QKRef.h"
#include "data/IQKString.h"

namespace qkfoundation {
namespace io {

QKEndOfFile::QKEndOfFile(data::IQKString *message) : QKException(message), channelId_(0) {}

QKEndOfFile::QKEndOfFile(data::IQKString *message, int channelId)
    : QKException(message), channelId_(channelId) {}

void QKEndOfFile::Throw(const char *format, ...) {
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
  throw QKEndOfFile(message);
}

}  // namespace io
}  // namespace qkfoundation
