// The time-outs a connection's channel gets, and closing: the closing null
// value goes out within a short bound even when the peer has stopped reading,
// and the channel is closed at once, not when the last autorelease pool that
// holds it drains.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "NcommTestSupport.h"
#include "io/IQKTimeoutChannel.h"
#include "io/QKTimeOut.h"

namespace ncommtest {
namespace {

using qkfoundation::base::QKAdopt;
using qkfoundation::io::IQKTimeoutChannel;

// A peer in memory: reads come from its script (preamble, handshake answer,
// one result); writes are taken until Stall(), then block like a full socket
// buffer, for the channel's time-out (capped, so that a missing bound fails
// the test instead of hanging it).
class StallingChannel : public IQKTimeoutChannel {
 public:
  StallingChannel()
      : script_(FromHex("514B4E43 0000012C  00000007 00000000"
                        "00000006 00000002 00000001 00000000 00000007 00000000")) {}

  std::size_t Read(void *buffer, std::size_t count) override {
    const std::size_t n = std::min(count, script_.size() - position_);
    std::memcpy(buffer, script_.data() + position_, n);
    position_ += n;
    return n;
  }
  std::size_t Write(const void *, std::size_t count) override {
    if (!stalled) return count;
    const double timeout = timeout_.load();
    blockedTimeout = timeout;
    std::unique_lock<std::mutex> lock(mutex_);
    const double bound = timeout > 0 ? timeout : kCap;
    wake_.wait_for(lock, std::chrono::duration<double>(bound), [this] { return closed.load(); });
    qkfoundation::io::QKTimeOut::Throw("Pipe operation timed out");
  }
  void Close() override {
    closed = true;
    wake_.notify_all();
  }
  int OSHandle() override { return -1; }
  double GetTimeout() override { return timeout_; }
  IQKTimeoutChannel *SetTimeout(double seconds) override {
    timeout_ = seconds;
    std::lock_guard<std::mutex> lock(mutex_);
    timeouts.push_back(seconds);
    return this;
  }
  std::vector<double> Timeouts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return timeouts;
  }

  static constexpr double kCap = 10.0;
  std::atomic<bool> stalled{false};
  std::atomic<bool> closed{false};
  std::atomic<double> blockedTimeout{-1};
  std::vector<double> timeouts;  // every SetTimeout, in order

 private:
  kestro_test::PeerBytes script_;
  std::size_t position_ = 0;
  std::atomic<double> timeout_{0};
  std::mutex mutex_;
  std::condition_variable wake_;
};

class ClosingTest : public qkfoundation::testsupport::PoolTest {};

TEST_F(ClosingTest, NullValueIsBoundedAndTheChannelClosedAtOnce) {
  QKRef<StallingChannel> channel = QKAdopt(new StallingChannel());
  QKRef<INCService> service(INCService::Service(channel.Get()));
  EXPECT_EQ(service->Execute(INCRequest::Request(Str("abc")))->Results()->Count(), 0);
  channel->stalled = true;

  const auto start = std::chrono::steady_clock::now();
  service->Dispose(false);
  EXPECT_LT(std::chrono::steady_clock::now() - start,
            std::chrono::duration<double>(StallingChannel::kCap / 2));
  EXPECT_EQ(channel->blockedTimeout, 1.0);
  // The reader and writer over the channel are still in this test's pool.
  EXPECT_TRUE(channel->closed);
}

TEST_F(ClosingTest, HandshakeHas120SecondsAndEachRequestItsOwnTimeout) {
  QKRef<StallingChannel> channel = QKAdopt(new StallingChannel());
  QKRef<INCService> service(INCService::Service(channel.Get()));
  service->Execute(INCRequest::Request(Str("abc"))->Timeout(2.5));
  EXPECT_EQ(channel->Timeouts(), (std::vector<double>{120.0, 2.5}));
  service->Dispose(false);
  EXPECT_EQ(channel->Timeouts(), (std::vector<double>{120.0, 2.5, 1.0}));
}

}  // namespace
}  // namespace ncommtest
