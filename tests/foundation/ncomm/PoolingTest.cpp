// The connection pool: reuse order, the connection limit, the per-connection
// request limit, and disposal with and without force.

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "NcommTestSupport.h"
#include "base/QKExceptions.h"

namespace ncommtest {
namespace {

using kestro_test::PeerReply;
using qkfoundation::base::QKIllegalState;

class PoolingTest : public PeerTest {
 protected:
  // Runs a request on a thread of its own; `ok` tells whether it returned.
  std::thread Async(INCService *service, const std::string &call, std::atomic<bool> *ok) {
    QKRef<INCService> held(service);
    return InPool([held, call, ok] {
      try {
        held->Execute(INCRequest::Request(Str(call)));
        if (ok) *ok = true;
      } catch (qkfoundation::base::IQKException &) {
      }
    });
  }
  // A peer that holds every reply, and a request held by it on a thread of
  // its own.
  std::thread StartLongPoll(INCService *service, std::atomic<bool> *returned) {
    StartPeer().SetScript([](PeerReply &reply) {
      reply.Hold();
      reply.Status(0);
    });
    std::thread poll = Async(service, "poll", returned);
    EXPECT_TRUE(Peer().WaitForHeld(1));
    return poll;
  }
  // The connection of the call named `name`, or -1.
  int ConnectionOf(const std::string &name) {
    for (const auto &call : Peer().Calls()) {
      if (call.name == name) return call.connection;
    }
    return -1;
  }
};

TEST_F(PoolingTest, MostRecentlyReturnedConnectionIsReusedFirst) {
  StartPeer().SetScript([this](PeerReply &reply) {
    const std::string &name = reply.Call().name;
    // "a" answers once "b" is held, so A comes back first, then B.
    if (name == "a") Peer().WaitForHeld(1);
    if (name == "b" || name == "c") reply.Hold();
    reply.Status(0);
  });
  INCService *service = Service();
  std::thread a = Async(service, "a", nullptr);
  ASSERT_TRUE(Peer().WaitForCalls(1));
  std::thread b = Async(service, "b", nullptr);
  a.join();
  Peer().Release();
  b.join();
  ASSERT_EQ(ConnectionOf("a"), 0);
  ASSERT_EQ(ConnectionOf("b"), 1);

  // B was given back last: "c" takes it and holds it, so "d" gets A.
  std::thread c = Async(service, "c", nullptr);
  ASSERT_TRUE(Peer().WaitForHeld(1));
  service->Execute(INCRequest::Request(Str("d")));
  Peer().Release();
  c.join();
  EXPECT_EQ(ConnectionOf("c"), 1);
  EXPECT_EQ(ConnectionOf("d"), 0);
  EXPECT_EQ(Peer().Connections().size(), 2u);
}

TEST_F(PoolingTest, SixthRequestWaitsForOneOfFiveConnections) {
  std::atomic<int> calls{0};
  StartPeer().SetScript([&calls](PeerReply &reply) {
    if (++calls <= 5) reply.Hold();
    reply.Status(0);
  });
  INCService *service = Service(5);
  std::vector<std::thread> threads;
  for (int i = 0; i < 5; ++i) threads.push_back(Async(service, "held", nullptr));
  ASSERT_TRUE(Peer().WaitForHeld(5));
  std::atomic<bool> sixthDone{false};
  threads.push_back(Async(service, "sixth", &sixthDone));
  EXPECT_FALSE(Peer().WaitForConnections(6, 0.3));
  EXPECT_FALSE(sixthDone);

  Peer().Release();
  for (auto &thread : threads) thread.join();
  EXPECT_TRUE(sixthDone);
  EXPECT_EQ(Peer().Connections().size(), 5u);
  EXPECT_GE(ConnectionOf("sixth"), 0);
  int handshakes = 0;
  for (const auto &connection : Peer().Connections()) handshakes += connection.handshake ? 1 : 0;
  EXPECT_EQ(handshakes, 5);
}

struct LimitCase {
  int maxRequests;
  int requests;
  std::size_t connections;
};

class RequestLimitTest : public PoolingTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(RequestLimitTest, ConnectionServesUpToTheLimitThenClosesWithNull) {
  const LimitCase &c = GetParam();
  StartPeer();
  INCService *service = Service(5, c.maxRequests);
  for (int i = 0; i < c.requests; ++i) service->Execute(INCRequest::Request(Str("abc")));
  service->Dispose(false);
  ASSERT_TRUE(Peer().WaitForEnded(static_cast<int>(c.connections)));
  const auto connections = Peer().Connections();
  ASSERT_EQ(connections.size(), c.connections);
  for (const auto &connection : connections) {
    EXPECT_TRUE(connection.closedWithNull);
    if (c.maxRequests > 0) {
      EXPECT_LE(connection.requests, c.maxRequests);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Limits, RequestLimitTest,
                         ::testing::Values(LimitCase{0, 4, 1}, LimitCase{1, 4, 4},
                                           LimitCase{2, 4, 2}));

TEST_F(PoolingTest, ForcedDisposeEndsAHeldLongPollAtOnce) {
  INCService *service = Service();
  std::atomic<bool> pollReturned{false};
  std::thread poll = StartLongPoll(service, &pollReturned);

  const auto start = std::chrono::steady_clock::now();
  service->Dispose(true);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  poll.join();
  EXPECT_FALSE(pollReturned);  // it failed
  EXPECT_FALSE(service->IsValid());
  EXPECT_EQ(MessageOf<QKIllegalState>([&] { service->Execute(INCRequest::Request(Str("abc"))); }),
            "NCService already disposed.");
  Peer().Release();
}

TEST_F(PoolingTest, DisposeWithoutForceWaitsForTheRunningRequest) {
  INCService *service = Service();
  std::atomic<bool> pollReturned{false};
  std::thread poll = StartLongPoll(service, &pollReturned);

  std::atomic<bool> disposed{false};
  QKRef<INCService> held(service);
  std::thread dispose = InPool([&] {
    held->Dispose(false);
    disposed = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(disposed);
  EXPECT_TRUE(Peer().Connections()[0].ended == false);

  Peer().Release();
  dispose.join();
  poll.join();
  EXPECT_TRUE(pollReturned);
  EXPECT_TRUE(disposed);
  ASSERT_TRUE(Peer().WaitForEnded(1));
  EXPECT_TRUE(Peer().Connections()[0].closedWithNull);
}

// A peer that accepts and never answers holds only the request that opens
// the connection: the service's monitor stays free (another caller is
// answered), and a forced Dispose ends the handshake at once instead of
// after its 120 s time-out.
TEST_F(PoolingTest, ForcedDisposeEndsAConnectionStillInItsHandshake) {
  kestro_test::PeerOptions silent;
  silent.opening = kestro_test::PeerOpening::kSilent;
  StartPeer(silent);
  INCService *service = Service();
  std::atomic<bool> returned{false};
  std::thread opening = Async(service, "poll", &returned);
  ASSERT_TRUE(Peer().WaitForConnections(1));

  QKRef<INCService> held(service);
  std::promise<bool> valid;
  std::thread other = InPool([&] { valid.set_value(held->IsValid()); });
  std::future<bool> answer = valid.get_future();
  // Far below the handshake's time-out.
  EXPECT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  other.join();
  EXPECT_TRUE(answer.get());

  std::promise<void> disposed;
  std::thread dispose = InPool([&] {
    held->Dispose(true);
    disposed.set_value();
  });
  EXPECT_EQ(disposed.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
  dispose.join();
  opening.join();
  EXPECT_FALSE(returned);
  EXPECT_FALSE(service->IsValid());
}

}  // namespace
}  // namespace ncommtest
