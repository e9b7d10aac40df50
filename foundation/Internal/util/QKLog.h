#pragma once

#include "base/QKVarArgs.h"
#include "util/IQKLog.h"

namespace qkfoundation {
namespace util {

// The facade over the process-wide current log, which is the standard-error
// log until SetDefault replaces it. Every call that writes holds its own
// reference to the log it writes through, so a log replaced meanwhile stays
// alive until that line is written.
class QKLog {
 public:
  // The current log (borrowed).
  static IQKLog *Default();
  // Makes `log` current (retained) and releases the previous one. Null
  // throws QKNullPtr and changes nothing.
  static void SetDefault(IQKLog *log);

  // Fatal only writes; ending the process is the fatal path's business.
  static void Fatal(const char *format, ...);
  static void Error(const char *format, ...);
  static void Warn(const char *format, ...);
  static void Info(const char *format, ...);
  static void Debug(const char *format, ...);
  static void Trace(const char *format, ...);
  static void Log(IQKLog::Level level, const char *format, ...);
  static void Log(IQKLog::Level level, const char *format, base::QKVaList args);
  static void Log(IQKLog::Level level, data::IQKString *message);
  // "%@" of the object at level OFF: written whatever the log's level.
  static void Show(IQKType *object);
};

}  // namespace util
}  // namespace qkfoundation
