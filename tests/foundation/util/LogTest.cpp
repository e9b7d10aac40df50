#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "FormatTestSupport.h"
#include "base/QKExceptions.h"
#include "data/IQKStringAppender.h"
#include "data/QKStringLiteral.h"
#include "util/QKLog.h"
#include "util/StdStreamLog.h"

using qkfoundation::IQKType;
using qkfoundation::base::QKNullPtr;
using qkfoundation::data::IQKString;
using qkfoundation::data::IQKStringAppender;
using qkfoundation::util::IQKLog;
using qkfoundation::util::QKLog;
using qkfoundation::util::StdStreamLog;

namespace formattest {

using Level = IQKLog::Level;

// Counts how often it was described: a dropped message formats nothing.
class DescribeCounter : public IQKType {
 public:
  void Describe(IQKStringAppender &out) override {
    ++described;
    out.AppendAscii("counted");
  }
  int described = 0;
};

std::string LinePattern(const std::string &name, const std::string &message) {
  std::string padded = name;
  padded.resize(5, ' ');
  return "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}:[0-9]{3} : " + padded + " " +
         message + "\n";
}

// A log over a capture channel, and the channel.
struct CaptureLog {
  explicit CaptureLog(Level level = IQKLog::INFO, std::atomic<int> *lineCount = nullptr)
      : channel(new CaptureChannel(lineCount)), log(new StdStreamLog(channel, level)) {}
  ~CaptureLog() {
    log->Release();
    channel->Release();
  }
  CaptureChannel *channel;
  StdStreamLog *log;
};

class LogTest : public PoolTest {
 protected:
  void TearDown() override {
    QKLog::SetDefault(IQKLog::StdErrLog());
    PoolTest::TearDown();
  }
};

TEST_F(LogTest, LevelTable) {
  const int logLevels[] = {-2, IQKLog::OFF, IQKLog::FATAL, IQKLog::INFO, IQKLog::ALL, 7};
  for (int logLevel : logLevels) {
    CaptureLog capture(static_cast<Level>(logLevel));
    std::vector<std::string> expected;
    for (int level = -2; level <= 7; ++level) {
      capture.log->Log(static_cast<Level>(level), "message %d", level);
      if (level <= logLevel) {
        expected.push_back(LinePattern(IQKLog::LevelName(static_cast<Level>(level)),
                                       "message " + std::to_string(level)));
      }
    }
    const std::vector<std::string> lines = capture.channel->Writes();
    ASSERT_EQ(lines.size(), expected.size()) << "log level " << logLevel;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_TRUE(std::regex_match(lines[i], std::regex(expected[i])))
          << "log level " << logLevel << ": " << lines[i];
    }
  }
}

TEST_F(LogTest, LevelNames) {
  const char *names[] = {"OFF", "FATAL", "ERROR", "WARN", "INFO", "DEBUG", "TRACE", "ALL"};
  for (int level = -1; level <= 6; ++level) {
    EXPECT_STREQ(IQKLog::LevelName(static_cast<Level>(level)), names[level + 1]);
  }
  EXPECT_STREQ(IQKLog::LevelName(static_cast<Level>(-2)), "");
  EXPECT_STREQ(IQKLog::LevelName(static_cast<Level>(7)), "");
}

TEST_F(LogTest, DroppedMessageIsNotFormatted) {
  CaptureLog capture(IQKLog::INFO);
  DescribeCounter *counter = new DescribeCounter();
  capture.log->Log(IQKLog::DEBUG, "%@", static_cast<IQKType *>(counter));
  capture.log->LogMsg(IQKLog::DEBUG, QK_LITERAL("dropped"));
  EXPECT_EQ(counter->described, 0);
  EXPECT_TRUE(capture.channel->Writes().empty());
  capture.log->Log(IQKLog::WARN, "%@", static_cast<IQKType *>(counter));
  EXPECT_EQ(counter->described, 1);
  counter->Release();
}

TEST_F(LogTest, EachLineIsOneWholeWrite) {
  CaptureLog capture(IQKLog::INFO);
  for (std::size_t size : {std::size_t{1023}, std::size_t{5000}}) {
    const std::string message(size, 'm');
    capture.log->Log(IQKLog::INFO, "%s", message.c_str());
  }
  capture.log->LogMsg(IQKLog::ERROR, QK_LITERAL("as a string"));
  const std::vector<std::string> lines = capture.channel->Writes();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(LinePattern("INFO", std::string(1023, 'm')))));
  EXPECT_TRUE(std::regex_match(lines[1], std::regex(LinePattern("INFO", std::string(5000, 'm')))));
  EXPECT_TRUE(std::regex_match(lines[2], std::regex(LinePattern("ERROR", "as a string"))));
}

TEST_F(LogTest, DescribeShowsTheLevel) {
  CaptureLog capture(IQKLog::WARN);
  const std::u16string text = Units(IQKString::Format("%@", static_cast<IQKType *>(capture.log)));
  const std::string bytes(text.begin(), text.end());
  EXPECT_TRUE(std::regex_match(
      bytes, std::regex("<qkfoundation::util::StdStreamLog 0x[0-9a-f]+> \\{ level = WARN \\}")))
      << bytes;
}

TEST_F(LogTest, StandardErrorLog) {
  IQKLog *standard = IQKLog::StdErrLog();
  EXPECT_EQ(standard, IQKLog::StdErrLog());
  EXPECT_EQ(IQKType::RetainCount(standard), 666);
  EXPECT_EQ(standard->LogLevel(), IQKLog::INFO);
  EXPECT_EQ(QKLog::Default(), standard);
  EXPECT_THROW(IQKLog::FileLog(nullptr, true), QKNullPtr);
}

TEST_F(LogTest, FacadeWritesThroughTheCurrentLog) {
  CaptureLog capture(IQKLog::INFO);
  QKLog::SetDefault(capture.log);
  EXPECT_EQ(QKLog::Default(), capture.log);
  QKLog::Info("info %d", 1);
  QKLog::Debug("debug");
  QKLog::Trace("trace");
  QKLog::Warn("warn");
  QKLog::Error("error");
  QKLog::Fatal("fatal");
  QKLog::Log(IQKLog::INFO, QK_LITERAL("a string"));
  capture.log->SetLogLevel(IQKLog::OFF);
  QKLog::Show(QK_LITERAL("shown"));
  QKLog::Error("not at OFF");
  const char *expected[][2] = {{"INFO", "info 1"}, {"WARN", "warn"},     {"ERROR", "error"},
                               {"FATAL", "fatal"}, {"INFO", "a string"}, {"OFF", "shown"}};
  const std::vector<std::string> lines = capture.channel->Writes();
  ASSERT_EQ(lines.size(), 6u);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_TRUE(std::regex_match(lines[i], std::regex(LinePattern(expected[i][0], expected[i][1]))))
        << lines[i];
  }
}

TEST_F(LogTest, SetDefaultNullChangesNothing) {
  CaptureLog capture;
  QKLog::SetDefault(capture.log);
  EXPECT_THROW(QKLog::SetDefault(nullptr), QKNullPtr);
  EXPECT_EQ(QKLog::Default(), capture.log);
}

TEST_F(LogTest, SetDefaultRetainsAndReleases) {
  CaptureLog capture;
  const int count = IQKType::RetainCount(capture.log);
  QKLog::SetDefault(capture.log);
  EXPECT_EQ(IQKType::RetainCount(capture.log), count + 1);
  QKLog::SetDefault(capture.log);
  EXPECT_EQ(IQKType::RetainCount(capture.log), count + 1);
  QKLog::SetDefault(IQKLog::StdErrLog());
  EXPECT_EQ(IQKType::RetainCount(capture.log), count);
}

// A channel whose first Write waits until it is let go; it tells when it is
// destroyed.
class GateChannel : public CaptureChannel {
 public:
  explicit GateChannel(std::atomic<bool> *destroyed) : destroyed_(destroyed) {}
  ~GateChannel() override { *destroyed_ = true; }
  std::size_t Write(const void *buffer, std::size_t count) override {
    entered_.set_value();
    open_.wait();
    return CaptureChannel::Write(buffer, count);
  }
  void WaitEntered() { entered_.get_future().wait(); }
  void Open() { gate_.set_value(); }

 private:
  std::atomic<bool> *destroyed_;
  std::promise<void> entered_;
  std::promise<void> gate_;
  std::shared_future<void> open_ = gate_.get_future().share();
};

TEST_F(LogTest, ReplacedLogLivesUntilItsLineIsWritten) {
  std::atomic<bool> destroyed{false};
  GateChannel *gate = new GateChannel(&destroyed);
  StdStreamLog *old = new StdStreamLog(gate, IQKLog::INFO);
  gate->Release();
  QKLog::SetDefault(old);
  old->Release();  // the current-log slot holds the only reference now

  std::thread writer([] { QKLog::Info("through the replaced log"); });
  gate->WaitEntered();
  CaptureLog next;
  QKLog::SetDefault(next.log);
  EXPECT_FALSE(destroyed) << "the replaced log went while a thread wrote through it";
  gate->Open();
  writer.join();
  EXPECT_TRUE(destroyed);
}

TEST_F(LogTest, ThreadsLogWhileTheLogIsReplaced) {
  constexpr int kThreads = 8;
  constexpr int kLines = 500;
  std::atomic<int> lines{0};
  std::atomic<bool> done{false};
  std::vector<std::thread> writers;
  CaptureLog first(IQKLog::INFO, &lines);
  QKLog::SetDefault(first.log);
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) QKLog::Info("thread %d line %d", t, i);
    });
  }
  std::thread replacer([&] {
    while (!done) {
      CaptureLog next(IQKLog::INFO, &lines);
      QKLog::SetDefault(next.log);
    }
  });
  for (std::thread &writer : writers) writer.join();
  done = true;
  replacer.join();
  EXPECT_EQ(lines, kThreads * kLines);
}

}  // namespace formattest
