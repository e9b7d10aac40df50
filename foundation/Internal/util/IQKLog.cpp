/*
 * Supplies the parts of a log that depend on no sink: the variadic entry, the level names and the
 * shared standard-error instance.
 */
#include "util/IQKLog.h"

#include "base/QKStaticInstance.h"
#include "util/StdStreamLog.h"

namespace qkfoundation {
namespace util {

void IQKLog::Log(Level level, const char *format, ...) {
  QK_WITH_VARARGS(format, Log(level, format, args));
}

const char *IQKLog::LevelName(Level level) {
  static const char *const kNames[] = {"OFF",  "FATAL", "ERROR", "WARN",
                                       "INFO", "DEBUG", "TRACE", "ALL"};
  if (level < OFF || level > ALL) return "";
  // OFF is -1, so the subtraction shifts INFO (3) to entry 4.
  return kNames[level - OFF];
}

IQKLog *IQKLog::StdErrLog() {
  return QKStaticInstance<StdStreamLog>();
}

}  // namespace util
}  // namespace qkfoundation
