#include "util/QKLog.h"

#include <atomic>
#include <thread>

#include "base/QKExceptions.h"
#include "data/IQKString.h"

namespace qkfoundation {
namespace util {

namespace {

// The current log. It holds a reference of its own (the standard-error log,
// immortal, needs none).
std::atomic<IQKLog *> gCurrentLog{nullptr};
// Threads between reading the slot and retaining what they read. SetDefault
// waits for them before it releases the log it took out of the slot, so no
// thread retains a log that is already gone.
std::atomic<int> gReaders{0};

IQKLog *EnsureCurrent() {
  IQKLog *log = gCurrentLog.load();
  if (log) return log;
  IQKLog *standard = IQKLog::StdErrLog();
  IQKLog *expected = nullptr;
  gCurrentLog.compare_exchange_strong(expected, standard);
  return gCurrentLog.load();
}

// One reference to the current log, held while a line is written.
class CurrentLog {
 public:
  CurrentLog() {
    EnsureCurrent();
    gReaders.fetch_add(1);
    log_ = IQKType::Retain(gCurrentLog.load());
    gReaders.fetch_sub(1);
  }
  ~CurrentLog() { IQKType::Release(log_); }
  CurrentLog(const CurrentLog &) = delete;
  CurrentLog &operator=(const CurrentLog &) = delete;

  IQKLog *operator->() const { return log_; }

 private:
  IQKLog *log_;
};

void Write(IQKLog::Level level, const char *format, base::QKVaList args) {
  CurrentLog log;
  log->Log(level, format, args);
}

}  // namespace

IQKLog *QKLog::Default() {
  return EnsureCurrent();
}

void QKLog::SetDefault(IQKLog *log) {
  if (!log) base::QKNullPtr::Throw();
  IQKType::Retain(log);
  IQKLog *previous = gCurrentLog.exchange(log);
  while (gReaders.load() != 0) std::this_thread::yield();
  IQKType::Release(previous);
}

#define QK_LOG_AT(level) QK_WITH_VARARGS(format, Write(level, format, args))

void QKLog::Fatal(const char *format, ...) {
  QK_LOG_AT(IQKLog::FATAL);
}
void QKLog::Error(const char *format, ...) {
  QK_LOG_AT(IQKLog::ERROR);
}
void QKLog::Warn(const char *format, ...) {
  QK_LOG_AT(IQKLog::WARN);
}
void QKLog::Info(const char *format, ...) {
  QK_LOG_AT(IQKLog::INFO);
}
void QKLog::Debug(const char *format, ...) {
  QK_LOG_AT(IQKLog::DEBUG);
}
void QKLog::Trace(const char *format, ...) {
  QK_LOG_AT(IQKLog::TRACE);
}
void QKLog::Log(IQKLog::Level level, const char *format, ...) {
  QK_LOG_AT(level);
}

#undef QK_LOG_AT

void QKLog::Log(IQKLog::Level level, const char *format, base::QKVaList args) {
  Write(level, format, args);
}

void QKLog::Log(IQKLog::Level level, data::IQKString *message) {
  CurrentLog log;
  log->LogMsg(level, message);
}

void QKLog::Show(IQKType *object) {
  QKLog::Log(IQKLog::OFF, "%@", object);
}

}  // namespace util
}  // namespace qkfoundation
