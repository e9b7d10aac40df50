#include "util/IQKLog.h"

#include "base/QKStaticInstance.h"
#include "util/StdStreamLog.h"

namespace qkfoundation {
namespace util {

void IQKLog::Log(Level level, const char *format, ...) {
  va_list args;
  va_start(args, format);
  try {
    Log(level, format, args);
  } catch (...) {
    va_end(args);
    throw;
  }
  va_end(args);
}

const char *IQKLog::LevelName(Level level) {
  static const char *const kNames[] = {"OFF",  "FATAL", "ERROR", "WARN",
                                       "INFO", "DEBUG", "TRACE", "ALL"};
  if (level < OFF || level > ALL) return "";
  return kNames[level - OFF];
}

IQKLog *IQKLog::StdErrLog() {
  return QKStaticInstance<StdStreamLog>();
}

}  // namespace util
}  // namespace qkfoundation
