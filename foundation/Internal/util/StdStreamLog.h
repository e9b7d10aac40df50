#pragma once

#include "impl/AbstractLog.h"

namespace qkfoundation {
namespace io {
class IQKChannel;
}  // namespace io

namespace util {

// A log that writes each line to a channel in one Write:
// "%04d-%02d-%02d %02d:%02d:%02d:%03d : %-5s " (local time with milliseconds,
// the level name), the message, "\n".
class StdStreamLog : public impl::AbstractLog {
 public:
  // Standard error at level INFO (the default log).
  StdStreamLog();
  // Retains `channel` (required).
  explicit StdStreamLog(io::IQKChannel *channel, Level level = INFO);
  ~StdStreamLog() override;

  void LogMsg(Level level, data::IQKString *message) override;
  void Log(Level level, const char *format, base::QKVaList args) override;
  using impl::AbstractLog::Log;

 private:
  io::IQKChannel *channel_;
};

}  // namespace util
}  // namespace qkfoundation
