// The file log: line format, byte-order mark, concurrent writers and short
// writes of the channel below.

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "IoTestSupport.h"
#include "ScriptedChannel.h"
#include "base/QKExceptions.h"
#include "base/QKRef.h"
#include "io/QKEndOfFile.h"
#include "io/QKFileErrors.h"
#include "util/IQKLog.h"
#include "util/StdStreamLog.h"

namespace iotest {
namespace {

using qkfoundation::base::QKRef;
using qkfoundation::util::IQKLog;
using qkfoundation::util::StdStreamLog;

const std::string kByteOrderMark = "\xEF\xBB\xBF";
const char *const kLinePrefix = R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}:\d{3} : )";

std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

using FileLogTest = IoTest;

TEST_F(FileLogTest, LineFormatAfterTheByteOrderMark) {
  std::string path = dir_ / "app.log";
  IQKLog *log = IQKLog::FileLog(Str(path), false);
  EXPECT_EQ(log->LogLevel(), IQKLog::INFO);
  log->Log(IQKLog::INFO, "hello %d %@", 42, Str("w\xC3\xB6rld"));
  log->Log(IQKLog::DEBUG, "dropped");
  log->Log(IQKLog::ERROR, "second");

  std::string text = Slurp(path);
  ASSERT_EQ(text.compare(0, 3, kByteOrderMark), 0);
  ASSERT_EQ(text.back(), '\n');
  std::vector<std::string> lines = Lines(text.substr(3));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(std::regex_match(
      lines[0], std::regex(kLinePrefix + std::string("INFO  hello 42 w\xC3\xB6rld"))))
      << lines[0];
  EXPECT_TRUE(std::regex_match(lines[1], std::regex(kLinePrefix + std::string("ERROR second"))))
      << lines[1];
}

struct MarkCase {
  const char *name;
  const char *before;  // null: no file
  bool append;
  const char *after;  // what the file holds before the first line
};

class ByteOrderMarkTest : public IoTest, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(ByteOrderMarkTest, OnlyIntoAnEmptyFile) {
  const MarkCase &c = GetParam();
  std::string path = dir_ / "log";
  if (c.before) Spit(path, c.before);
  IQKLog::FileLog(Str(path), c.append);
  EXPECT_EQ(Slurp(path), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ByteOrderMarkTest,
    ::testing::Values(MarkCase{"NewFile", nullptr, false, "\xEF\xBB\xBF"},
                      MarkCase{"NewFileAppending", nullptr, true, "\xEF\xBB\xBF"},
                      MarkCase{"EmptyFileAppending", "", true, "\xEF\xBB\xBF"},
                      MarkCase{"NonEmptyAppending", "old line\n", true, "old line\n"},
                      MarkCase{"NonEmptyTruncated", "old line\n", false, "\xEF\xBB\xBF"}),
    [](const ::testing::TestParamInfo<MarkCase> &info) { return std::string(info.param.name); });

TEST_F(FileLogTest, Failures) {
  EXPECT_THROW(IQKLog::FileLog(nullptr, true), qkfoundation::base::QKNullPtr);
  EXPECT_THROW(IQKLog::FileLog(Str(dir_ / "missing/log"), true), qkfoundation::io::QKFileNotFound);
}

TEST_F(FileLogTest, EightThreadsKeepEveryLineWhole) {
  constexpr int kThreads = 8;
  constexpr int kLines = 1000;
  std::string path = dir_ / "threads.log";
  QKRef<IQKLog> log(IQKLog::FileLog(Str(path), false));

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&log, t] {
      auto *pool = qkfoundation::base::IQKAutoReleasePool::Create();
      for (int i = 0; i < kLines; ++i) {
        log->Log(IQKLog::WARN, "thread %d line %04d %s", t, i, "payload-payload-payload");
      }
      pool->Dispose();
    });
  }
  for (std::thread &thread : threads) thread.join();

  std::string text = Slurp(path);
  ASSERT_EQ(text.compare(0, 3, kByteOrderMark), 0);
  std::regex line(kLinePrefix +
                  std::string(R"(WARN  thread (\d) line (\d{4}) payload-payload-payload)"));
  std::set<std::pair<int, int>> seen;
  for (const std::string &entry : Lines(text.substr(3))) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(entry, match, line)) << entry;
    EXPECT_TRUE(seen.emplace(std::stoi(match[1]), std::stoi(match[2])).second) << entry;
  }
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kLines));
}

TEST_F(FileLogTest, ShortWritesOfTheChannelLoseNothing) {
  auto channel = ScriptedChannel::Create();
  channel->writeChunks = {3};
  QKRef<IQKLog> log = QKRef<IQKLog>::Adopt(new StdStreamLog(channel, IQKLog::INFO));
  std::string message(5000, 'm');
  log->Log(IQKLog::INFO, "%s", message.c_str());
  EXPECT_TRUE(std::regex_match(channel->output,
                               std::regex(kLinePrefix + std::string("INFO  ") + message + "\n")));
  EXPECT_GT(channel->writeCalls.size(), 1000u);
}

TEST_F(FileLogTest, AChannelThatTakesNothingIsAnError) {
  auto channel = ScriptedChannel::Create();
  channel->writeChunks = {0};
  QKRef<IQKLog> log = QKRef<IQKLog>::Adopt(new StdStreamLog(channel, IQKLog::INFO));
  EXPECT_THROW(log->Log(IQKLog::INFO, "x"), qkfoundation::io::QKEndOfFile);
}

}  // namespace
}  // namespace iotest
