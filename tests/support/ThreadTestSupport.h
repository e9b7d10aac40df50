#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "PoolTest.h"
#include "base/QKRef.h"
#include "data/IQKEncoding.h"
#include "data/IQKString.h"
#include "impl/AbstractLog.h"
#include "thread/IQKRunnable.h"
#include "util/QKLog.h"

namespace qkfoundation {
namespace threadtest {

// The UTF-8 text of a string, without temporary memory (any thread, no pool).
inline std::string Text(data::IQKString *string) {
  if (!string) return "(null)";
  const std::size_t length = static_cast<std::size_t>(string->Length());
  std::string bytes(length * 3 + 1, '\0');
  std::size_t written = 0;
  string->GetBytes(util::QKRange{0, length}, data::IQKEncoding::UTF8(), '?', &bytes[0],
                   bytes.size(), written);
  bytes.resize(written);
  return bytes;
}

// An autoreleased string of UTF-8 text.
inline data::IQKString *S(const std::string &text) {
  return data::IQKString::UTF8String(text.c_str());
}

// The whole content of a file ("" when it cannot be read).
inline std::string ReadFile(const std::string &path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A one-shot flag that threads wait for, with a generous bound so that a
// broken build fails instead of hanging.
class Event {
 public:
  void Set() {
    std::lock_guard<std::mutex> lock(mutex_);
    set_ = true;
    changed_.notify_all();
  }
  bool Wait(std::chrono::seconds bound = std::chrono::seconds(60)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, bound, [this] { return set_; });
  }
  bool IsSet() {
    std::lock_guard<std::mutex> lock(mutex_);
    return set_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool set_ = false;
};

// A runnable over a function; `destroyed`, when given, is set by the
// destructor after `onDestroy` ran.
class FunctionRunnable : public thread::IQKRunnable {
 public:
  explicit FunctionRunnable(std::function<void()> body, std::function<void()> onDestroy = {})
      : body_(std::move(body)), onDestroy_(std::move(onDestroy)) {}
  ~FunctionRunnable() override {
    if (onDestroy_) onDestroy_();
  }
  void Run() override { body_(); }

 private:
  std::function<void()> body_;
  std::function<void()> onDestroy_;
};

// Owned runnable.
inline base::QKRef<thread::IQKRunnable> MakeRunnable(std::function<void()> body,
                                                     std::function<void()> onDestroy = {}) {
  return base::QKAdopt<thread::IQKRunnable>(
      new FunctionRunnable(std::move(body), std::move(onDestroy)));
}

// A log that keeps every line it is given, level and text.
class RecordingLog : public impl::AbstractLog {
 public:
  struct Line {
    Level level;
    std::string text;
  };

  RecordingLog() : AbstractLog(ALL) {}

  void LogMsg(Level level, data::IQKString *message) override { Add(level, Text(message)); }
  void Log(Level level, const char *format, base::QKVaList args) override {
    base::QKRef<data::IQKString> message = data::IQKString::CreateWithFormat(format, args);
    Add(level, Text(message));
  }
  using AbstractLog::Log;

  std::vector<Line> Lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }

 private:
  void Add(Level level, std::string text) {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back({level, std::move(text)});
  }

  std::mutex mutex_;
  std::vector<Line> lines_;
};

// Each test in its own pool, with the current log replaced by a recording
// one and the standard-error log put back afterwards.
class ThreadTest : public testsupport::PoolTest {
 protected:
  void SetUp() override {
    PoolTest::SetUp();
    log_ = base::QKAdopt(new RecordingLog());
    util::QKLog::SetDefault(log_);
  }
  void TearDown() override {
    util::QKLog::SetDefault(util::IQKLog::StdErrLog());
    PoolTest::TearDown();
  }
  RecordingLog &Log() { return *log_; }

 private:
  base::QKRef<RecordingLog> log_;
};

}  // namespace threadtest
}  // namespace qkfoundation
