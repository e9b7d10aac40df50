// The broker's server and connections in this process, with calls that fail
// on purpose: whatever a request's handling throws, its client is answered
// while it can be, and the connection ends on the bus.

#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <new>
#include <string>

#include "AppTable.h"
#include "BrokerCalls.h"
#include "BrokerServer.h"
#include "BrokerTestSupport.h"
#include "Bus.h"
#include "ControlAnswers.h"
#include "ControlPipe.h"
#include "RawClient.h"
#include "ncomm/NCServerStream.h"

namespace brokertest {
namespace {

using namespace ostrel::kestro::broker;

// The broker's calls and one more, "test.fail", whose handling runs out of
// memory.
class FailingCalls : public BrokerCalls {
 public:
  using BrokerCalls::BrokerCalls;
  bool Handle(IQKType *value, CallSession &session) override {
    IQKString *call = nullptr;
    IQKMap *params = nullptr;
    if (qkfoundation::ncomm::NCServerStream::ParseRequest(value, call, params) &&
        Text(call) == "test.fail") {
      throw std::bad_alloc();
    }
    return BrokerCalls::Handle(value, session);
  }
};

BusSettings QuickSettings() {
  BusSettings settings;
  settings.grace = 0;  // a registration goes with its connection
  settings.idle = 0.2;
  return settings;
}

class ClientConnectionTest : public qkfoundation::testsupport::PoolTest {
 protected:
  static constexpr double kOpeningTimeout = 0.5;

  void SetUp() override {
    PoolTest::SetUp();
    std::string message;
    ASSERT_EQ(pipe_.Open(message), ControlPipe::Opening::kListening) << message;
    server_.SetOpeningTimeout(kOpeningTimeout);
    server_.Start();
  }
  void TearDown() override {
    bus_.Stop(Bus::StopReason::kSignal);
    if (housekeeping_.valid()) housekeeping_.wait();
    server_.Stop();
    PoolTest::TearDown();
  }
  // The housekeeping of the bus, on a thread of its own, as the broker's
  // main thread runs it.
  void StartHousekeeping() {
    housekeeping_ = std::async(std::launch::async, [this] {
      NCPoolScope pool;
      return bus_.Housekeep();
    });
  }

  qkfoundation::testsupport::TempDir dir_{"kestro-connection"};
  const std::string path_ = dir_ / "ctrl";
  Bus bus_{QuickSettings()};
  const ControlAnswers control_{AppTable()};
  FailingCalls calls_{bus_, control_};
  ControlPipe pipe_{path_};
  BrokerServer server_{bus_, calls_, pipe_, 10};
  std::future<Bus::StopReason> housekeeping_;
};

TEST_F(ClientConnectionTest, RequestThatRunsOutOfMemoryIsAnsweredAndEndsItsConnection) {
  RawClient client(path_);
  IQKMutableMap *poll = IQKMutableMap::Map(4);
  poll->Set(Str("xwi.serviceId"), Str("c"));
  poll->Set(Str("sessionid"), Str("s"));
  poll->Set(Str("appid"), Str("com.example.Failing"));
  poll->Set(Str("appversion"), Str("1"));
  IQKType *pollItems[] = {Str(BrokerCalls::kWaitForEvent), poll};
  client.Send(IQKList::List(2, pollItems));
  ASSERT_EQ(client.Reply().first, 0);  // the arrival's list
  ASSERT_EQ(bus_.RegistrationCount(), 1u);
  StartHousekeeping();

  IQKType *failItems[] = {Str("test.fail"), IQKMutableMap::Map(0)};
  client.Send(IQKList::List(2, failItems));
  const std::pair<int, IQKMap *> reply = client.Reply();
  ASSERT_EQ(reply.first, 1);
  EXPECT_EQ(Text(reply.second->Get(Str("errReason"))), "kInternalError");
  EXPECT_EQ(client.Read(), nullptr) << "the connection ends";

  // Its registration departs, and with no connection left the bus idles.
  EXPECT_TRUE(Eventually([&] { return bus_.RegistrationCount() == 0; }));
  ASSERT_EQ(housekeeping_.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(housekeeping_.get(), Bus::StopReason::kIdle);
}

// A connection that cannot be made (no descriptor left for it, say) is
// closed and counted out: the server goes on accepting, and the bus idles
// once the others are gone.
TEST_F(ClientConnectionTest, ConnectionThatCannotBeMadeLeavesTheServerAccepting) {
#if defined(__SANITIZE_ADDRESS__)
  // Built with them, the undefined-behaviour checks open descriptors of
  // their own to look at memory, and fail without.
  GTEST_SKIP() << "the sanitizers need descriptors that this test leaves none of";
#endif
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  // New descriptors take the lowest free numbers, below the limit: room for
  // the client's socket and the accepted one, none for the connection's
  // wake-up event.
  rlimit tight = limit;
  int free = 0;
  for (int fd = 0; free < 2; ++fd) {
    std::error_code error;
    if (std::filesystem::is_symlink("/proc/self/fd/" + std::to_string(fd), error)) continue;
    ++free;
    tight.rlim_cur = static_cast<rlim_t>(fd) + 1;
  }
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  bool refused = false;
  try {
    RawClient starved(path_);
  } catch (qkfoundation::base::IQKException &) {
    refused = true;
  }
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
  EXPECT_TRUE(refused) << "the connection was made after all";

  {
    RawClient next(path_);
    IQKType *items[] = {Str("test.none"), IQKMutableMap::Map(0)};
    next.Send(IQKList::List(2, items));
    EXPECT_EQ(next.Reply().first, 1);  // an unknown call
  }
  StartHousekeeping();
  ASSERT_EQ(housekeeping_.wait_for(std::chrono::seconds(30)), std::future_status::ready)
      << "a connection is still counted";
  EXPECT_EQ(housekeeping_.get(), Bus::StopReason::kIdle);
}

// The preamble and the handshake must be whole within the opening's time
// as a whole: a client that trickles them, each byte well within it, gives
// up its place all the same.
TEST_F(ClientConnectionTest, OpeningTrickledByteByByteEndsItsConnection) {
  RawClient client(path_, false);  // the preambles only
  // With no connection left the bus idles: that tells the connection ended.
  StartHousekeeping();
  const auto idled = [&] {
    return housekeeping_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  };
  // {"x": "y"}
  const std::vector<uint8_t> handshake = {0, 0, 0, 7, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 1,
                                          'x', 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 1, 'y', 0, 0, 0};
  bool ended = false;
  for (std::size_t i = 0; i + 1 < handshake.size() && !ended; ++i) {
    try {
      client.SendBytes({handshake[i]});
    } catch (qkfoundation::base::IQKException &) {
      // The broker has just closed it.
    }
    ended = Eventually(idled, std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(ended) << "all but the last byte of the handshake went out one at a time";
}

}  // namespace
}  // namespace brokertest
