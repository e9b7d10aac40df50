#include "util/StdStreamLog.h"

#include <ctime>

#include "__posix__/Posix.h"
#include "base/QKExceptions.h"
#include "data/IQKString.h"
#include "impl/UTF8Builder.h"
#include "io/IQKChannel.h"
#include "util/QKFormatter.h"

namespace qkfoundation {
namespace util {

StdStreamLog::StdStreamLog() : StdStreamLog(io::IQKChannel::StdError(), INFO) {}

StdStreamLog::StdStreamLog(io::IQKChannel *channel, Level level)
    : impl::AbstractLog(level), channel_(channel) {
  if (!channel_) base::QKNullPtr::Throw();
  IQKType::Retain(channel_);
}

StdStreamLog::~StdStreamLog() {
  IQKType::Release(channel_);
}

void StdStreamLog::LogMsg(Level level, data::IQKString *message) {
  if (level > LogLevel()) return;
  IQKLog::Log(level, "%@", static_cast<IQKType *>(message));
}

void StdStreamLog::Log(Level level, const char *format, base::QKVaList args) {
  // A dropped message costs this comparison only: no clock, no formatting.
  if (level > LogLevel()) return;
  const timeval now = posix::Posix::Gettimeofday();
  tm local;
  posix::Posix::Localtime(now.tv_sec, local);

  impl::UTF8BuilderT<1023> line;
  line.AppendFormat("%04d-%02d-%02d %02d:%02d:%02d:%03d : %-5s ", local.tm_year + 1900,
                    local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                    static_cast<int>(now.tv_usec / 1000), LevelName(level));
  QKFormatter::AppendFormat(line, format, args);
  line.AppendAscii("\n", 1);

  // One write per line, so lines of different threads do not mix; a short
  // write goes on with the rest instead of losing it.
  channel_->WriteFully(line.Bytes(), static_cast<std::size_t>(line.Length()));
}

}  // namespace util
}  // namespace qkfoundation
