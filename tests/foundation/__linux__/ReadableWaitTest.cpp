// A wait for a readable socket that another thread can cut short.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "NetTestSupport.h"
#include "__linux__/QKReadableWait.h"

namespace nettest {
namespace {

using qkfoundation::posix::QKReadableWait;

class ReadableWaitTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair_), 0); }
  void TearDown() override {
    ::close(pair_[0]);
    ::close(pair_[1]);
  }
  int pair_[2] = {-1, -1};
  QKReadableWait wait_;
};

TEST_F(ReadableWaitTest, WakeBeforeTheWaitIsKeptAndUsedOnce) {
  wait_.Wake();
  wait_.Wake();
  EXPECT_EQ(wait_.Wait(pair_[0], 20), QKReadableWait::kWoken);
  EXPECT_EQ(wait_.Wait(pair_[0], 0.05), QKReadableWait::kTimedOut);
}

TEST_F(ReadableWaitTest, DataOrTheEndOfTheStreamMakeItReadable) {
  ASSERT_EQ(::write(pair_[1], "x", 1), 1);
  EXPECT_EQ(wait_.Wait(pair_[0], 20), QKReadableWait::kReadable);
  char byte;
  ASSERT_EQ(::read(pair_[0], &byte, 1), 1);
  ::shutdown(pair_[1], SHUT_WR);
  EXPECT_EQ(wait_.Wait(pair_[0], 20), QKReadableWait::kReadable);
}

TEST_F(ReadableWaitTest, TimeOutIsNotCutShort) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(wait_.Wait(pair_[0], 0.2), QKReadableWait::kTimedOut);
  EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 0.2);
  EXPECT_EQ(wait_.Wait(pair_[0], 0), QKReadableWait::kTimedOut);
  EXPECT_EQ(wait_.Wait(pair_[0], -1), QKReadableWait::kTimedOut);
}

TEST_F(ReadableWaitTest, WakeFromAnotherThreadEndsALongWait) {
  std::future<QKReadableWait::Outcome> waiting =
      std::async(std::launch::async, [&] { return wait_.Wait(pair_[0], 3600); });
  wait_.Wake();
  ASSERT_TRUE(Ends(waiting));
  EXPECT_EQ(waiting.get(), QKReadableWait::kWoken);
}

}  // namespace
}  // namespace nettest
