#pragma once

#include <cstdint>

#include "base/IQKType.h"
#include "base/QKVarArgs.h"

namespace qkfoundation {
namespace data {
class IQKString;
}  // namespace data

namespace util {

// A log: a level and a sink for lines. A message of level m is written when
// m <= LogLevel() (signed comparison).
class IQKLog : public IQKType {
 public:
  enum Level : int32_t {
    OFF = -1,
    FATAL = 0,
    ERROR = 1,
    WARN = 2,
    INFO = 3,
    DEBUG = 4,
    TRACE = 5,
    ALL = 6,
  };

  virtual Level LogLevel() = 0;
  virtual void SetLogLevel(Level level) = 0;
  // Writes "%@" of the message when the level passes.
  virtual void LogMsg(Level level, data::IQKString *message) = 0;
  virtual void Log(Level level, const char *format, base::QKVaList args) = 0;
  void Log(Level level, const char *format, ...);

  // The name written into each line: "OFF" ... "ALL"; "" for any other value.
  static const char *LevelName(Level level);

  // The immortal standard-error log, level INFO.
  static IQKLog *StdErrLog();
  // An autoreleased log at level INFO over the file at `path`, appended to
  // or truncated; an empty file first gets the UTF-8 byte-order mark.
  static IQKLog *FileLog(data::IQKString *path, bool append);
};

}  // namespace util
}  // namespace qkfoundation
