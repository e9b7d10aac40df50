// Channel factories: the agent launcher's attempts with its start and pause
// observed, the argument checks, the single-use factory and the socket
// factory.

#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <future>
#include <stdexcept>
#include <thread>

#include "Eventually.h"
#include "NcommTestSupport.h"
#include "NetTestSupport.h"
#include "base/QKExceptions.h"
#include "data/IQKList.h"
#include "io/IQKNamedPipe.h"
#include "io/IQKTimeoutChannel.h"
#include "io/QKFileErrors.h"
#include "ncomm/AgentLauncher.h"
#include "ncomm/NCPoolScope.h"
#include "ncomm/PipeFactory.h"
#include "net/IQKInet4Addr.h"
#include "net/IQKTcpServer.h"
#include "system/QKSysError.h"

namespace ncommtest {
namespace {

using qkfoundation::base::QKAdopt;
using qkfoundation::base::QKIllegalState;
using qkfoundation::base::QKNullPtr;
using qkfoundation::data::IQKList;
using qkfoundation::io::IQKTimeoutChannel;
using qkfoundation::ncomm::AgentLauncher;

// A channel that is only handed around.
class InertChannel : public IQKTimeoutChannel {
 public:
  std::size_t Read(void *, std::size_t) override { return 0; }
  std::size_t Write(const void *, std::size_t count) override { return count; }
  void Close() override {}
  int OSHandle() override { return -1; }
  double GetTimeout() override { return 0; }
  IQKTimeoutChannel *SetTimeout(double) override { return this; }
};

// Fails its first `failures` calls with a foundation exception (or with a
// standard one), then hands out its channel.
class ScriptedFactory : public INCChannelFactory {
 public:
  explicit ScriptedFactory(int failures) : failures_(failures) {}
  IQKTimeoutChannel *Connect(bool) override {
    ++calls;
    if (standardFailure) throw std::runtime_error("not a foundation exception");
    if (calls <= failures_) QKIllegalState::Throw("nobody listens (%d)", calls);
    return channel.Get();
  }
  int calls = 0;
  bool standardFailure = false;
  QKRef<IQKTimeoutChannel> channel = QKAdopt<IQKTimeoutChannel>(new InertChannel());

 private:
  const int failures_;
};

// Counts its starts and keeps its pauses instead of sleeping.
class ObservedLauncher : public AgentLauncher {
 public:
  using AgentLauncher::AgentLauncher;
  int starts = 0;
  std::vector<double> pauses;

 protected:
  void StartAgent() override { ++starts; }
  void Pause(double seconds) override { pauses.push_back(seconds); }
};

class LauncherTest : public qkfoundation::testsupport::PoolTest {
 protected:
  QKRef<ObservedLauncher> Launcher(ScriptedFactory *inner, double timeout) {
    return QKAdopt(new ObservedLauncher(Str("/agent"), IQKList::List(0, nullptr), inner, timeout));
  }
};

struct AttemptCase {
  double timeout;
  std::size_t pauses;  // silent attempts, each after a pause
};

class AttemptCountTest : public LauncherTest, public ::testing::WithParamInterface<AttemptCase> {};

TEST_P(AttemptCountTest, StartsOncePollsThenReportsTheLastAttempt) {
  const AttemptCase &c = GetParam();
  QKRef<ScriptedFactory> inner = QKAdopt(new ScriptedFactory(INT_MAX));
  QKRef<ObservedLauncher> launcher = Launcher(inner, c.timeout);
  const int expectedCalls = static_cast<int>(c.pauses) + 2;
  EXPECT_EQ(MessageOf<QKIllegalState>([&] { launcher->Connect(false); }),
            "nobody listens (" + std::to_string(expectedCalls) + ")");
  EXPECT_EQ(launcher->starts, 1);
  EXPECT_EQ(inner->calls, expectedCalls);
  ASSERT_EQ(launcher->pauses.size(), c.pauses);
  for (double pause : launcher->pauses) EXPECT_EQ(pause, 0.05);
}

INSTANTIATE_TEST_SUITE_P(Timeouts, AttemptCountTest,
                         ::testing::Values(AttemptCase{120.0, 2400}, AttemptCase{3.0, 60},
                                           AttemptCase{1.99, 20}, AttemptCase{0.5, 0}));

TEST_F(LauncherTest, ChannelOfALaterAttemptIsReturned) {
  QKRef<ScriptedFactory> inner = QKAdopt(new ScriptedFactory(6));
  QKRef<ObservedLauncher> launcher = Launcher(inner, 3.0);
  EXPECT_EQ(launcher->Connect(false), inner->channel.Get());
  EXPECT_EQ(launcher->starts, 1);
  EXPECT_EQ(launcher->pauses.size(), 6u);
}

TEST_F(LauncherTest, RunningAgentIsNotStarted) {
  QKRef<ScriptedFactory> inner = QKAdopt(new ScriptedFactory(0));
  QKRef<ObservedLauncher> launcher = Launcher(inner, 3.0);
  EXPECT_EQ(launcher->Connect(false), inner->channel.Get());
  EXPECT_EQ(launcher->starts, 0);
  EXPECT_TRUE(launcher->pauses.empty());
}

TEST_F(LauncherTest, StartOnlyStartsWithoutConnecting) {
  QKRef<ScriptedFactory> inner = QKAdopt(new ScriptedFactory(0));
  QKRef<ObservedLauncher> launcher = Launcher(inner, 3.0);
  EXPECT_EQ(launcher->Connect(true), nullptr);
  EXPECT_EQ(launcher->starts, 1);
  EXPECT_EQ(inner->calls, 0);
}

TEST_F(LauncherTest, OtherExceptionsOfTheInnerFactoryPassWithoutAStart) {
  QKRef<ScriptedFactory> inner = QKAdopt(new ScriptedFactory(0));
  inner->standardFailure = true;
  QKRef<ObservedLauncher> launcher = Launcher(inner, 3.0);
  EXPECT_THROW(launcher->Connect(false), std::runtime_error);
  EXPECT_EQ(launcher->starts, 0);
}

TEST_F(LauncherTest, FailedStartStopsThePolling) {
  qkfoundation::testsupport::TempDir dir("kestro-nc");
  QKRef<ScriptedFactory> inner = QKAdopt(new ScriptedFactory(INT_MAX));
  INCChannelFactory *launcher = INCChannelFactory::AgentLauncher(
      Str(dir / "missing-agent"), IQKList::List(0, nullptr), inner, 3.0);
  EXPECT_THROW(launcher->Connect(false), qkfoundation::io::QKFileNotFound);
  EXPECT_EQ(inner->calls, 1);
}

// A Cancel that comes during the fifth pause: no attempt follows, and the
// failure of the last one made (the fifth) passes out; the next Connect
// polls in full.
TEST_F(LauncherTest, CancelEndsThePollingOfTheConnectInProgressOnly) {
  class CancellingLauncher : public ObservedLauncher {
   public:
    using ObservedLauncher::ObservedLauncher;
    std::size_t cancelInPause = 5;  // 0: never

   protected:
    void Pause(double seconds) override {
      ObservedLauncher::Pause(seconds);
      if (pauses.size() == cancelInPause) Cancel();
    }
  };
  QKRef<ScriptedFactory> inner = QKAdopt(new ScriptedFactory(INT_MAX));
  QKRef<CancellingLauncher> launcher =
      QKAdopt(new CancellingLauncher(Str("/agent"), IQKList::List(0, nullptr), inner.Get(), 3.0));
  EXPECT_EQ(MessageOf<QKIllegalState>([&] { launcher->Connect(false); }), "nobody listens (5)");
  EXPECT_EQ(launcher->starts, 1);
  EXPECT_EQ(launcher->pauses.size(), 5u);
  EXPECT_EQ(inner->calls, 5);

  launcher->cancelInPause = 0;
  EXPECT_EQ(MessageOf<QKIllegalState>([&] { launcher->Connect(false); }), "nobody listens (67)");
  EXPECT_EQ(launcher->starts, 2);
  EXPECT_EQ(launcher->pauses.size(), 5u + 60u);
}

// A Cancel while an attempt of the inner factory runs reaches that factory
// (whose connect may wait long) and ends the Connect with that attempt's
// failure: without a start when it was the first try, without the reporting
// attempt when it was the last silent one.
struct CancelInAttemptCase {
  const char *name;
  int cancelInCall;
  double timeout;
  int starts;
};

class CancelInAttemptTest : public LauncherTest,
                            public ::testing::WithParamInterface<CancelInAttemptCase> {};

TEST_P(CancelInAttemptTest, ReachesTheInnerFactoryAndNothingFollows) {
  const CancelInAttemptCase &c = GetParam();
  class CancelledFactory : public ScriptedFactory {
   public:
    CancelledFactory() : ScriptedFactory(INT_MAX) {}
    IQKTimeoutChannel *Connect(bool startOnly) override {
      if (calls + 1 == cancelInCall) launcher->Cancel();
      return ScriptedFactory::Connect(startOnly);
    }
    void Cancel() override { ++cancels; }
    qkfoundation::ncomm::AgentLauncher *launcher = nullptr;
    int cancelInCall = 0;
    int cancels = 0;
  };
  QKRef<CancelledFactory> inner = QKAdopt(new CancelledFactory());
  QKRef<ObservedLauncher> launcher = Launcher(inner.Get(), c.timeout);
  inner->launcher = launcher.Get();
  inner->cancelInCall = c.cancelInCall;
  EXPECT_EQ(MessageOf<QKIllegalState>([&] { launcher->Connect(false); }),
            "nobody listens (" + std::to_string(c.cancelInCall) + ")");
  EXPECT_EQ(inner->calls, c.cancelInCall);
  EXPECT_EQ(inner->cancels, 1);
  EXPECT_EQ(launcher->starts, c.starts);
}

INSTANTIATE_TEST_SUITE_P(Attempts, CancelInAttemptTest,
                         ::testing::Values(CancelInAttemptCase{"FirstTry", 1, 3.0, 0},
                                           CancelInAttemptCase{"ThirdTry", 3, 3.0, 1},
                                           CancelInAttemptCase{"LastSilentTry", 61, 3.0, 1},
                                           CancelInAttemptCase{"NoPolling", 1, 0.5, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(LauncherTest, ShortFormHasNoArgumentsAndTheDefaultTimeout) {
  QKRef<ScriptedFactory> inner = QKAdopt(new ScriptedFactory(0));
  auto *launcher =
      dynamic_cast<AgentLauncher *>(INCChannelFactory::AgentLauncher(Str("/agent"), inner));
  ASSERT_NE(launcher, nullptr);
  EXPECT_EQ(launcher->LaunchTimeout(), 120.0);
  EXPECT_EQ(launcher->Arguments()->Count(), 0);
  EXPECT_EQ(launcher->PollingAttempts(), 2400);
}

TEST_F(LauncherTest, BadTimeoutsAreRefused) {
  QKRef<ScriptedFactory> inner = QKAdopt(new ScriptedFactory(0));
  const std::pair<double, const char *> cases[] = {
      {0.0, "Bad timeout value: 0.000000"},
      {-1.0, "Bad timeout value: -1.000000"},
      {std::nan(""), "Bad timeout value: nan"},
  };
  for (const auto &[timeout, message] : cases) {
    EXPECT_EQ(MessageOf<qkfoundation::base::QKIllegalArgument>([&] {
                INCChannelFactory::AgentLauncher(Str("/agent"), IQKList::List(0, nullptr), inner,
                                                 timeout);
              }),
              message);
  }
}

TEST_F(LauncherTest, NullArgumentsAreRefused) {
  QKRef<ScriptedFactory> inner = QKAdopt(new ScriptedFactory(0));
  IQKString *agent = Str("/agent");
  IQKList *none = IQKList::List(0, nullptr);
  EXPECT_THROW(INCChannelFactory::AgentLauncher(nullptr, none, inner, 1.0), QKNullPtr);
  EXPECT_THROW(INCChannelFactory::AgentLauncher(agent, nullptr, inner, 1.0), QKNullPtr);
  EXPECT_THROW(INCChannelFactory::AgentLauncher(agent, none, nullptr, 1.0), QKNullPtr);
  EXPECT_THROW(INCChannelFactory::AgentLauncher(agent, nullptr), QKNullPtr);
  EXPECT_THROW(INCChannelFactory::PipeFactory(nullptr), QKNullPtr);
  EXPECT_THROW(INCChannelFactory::SocketFactory(nullptr), QKNullPtr);
  EXPECT_THROW(INCChannelFactory::PoolLauncher(nullptr, none), QKNullPtr);
  EXPECT_THROW(INCChannelFactory::PoolLauncher(agent, nullptr), QKNullPtr);
}

class ChannelFactoryTest : public PeerTest {};

TEST_F(ChannelFactoryTest, ServiceOverOneChannelUsesItOnce) {
  StartPeer().SetScript([](kestro_test::PeerReply &reply) {
    if (reply.Call().name == "drop") {
      reply.UnknownCode(3);
      return;
    }
    reply.Status(0);
  });
  IQKTimeoutChannel *channel = qkfoundation::io::IQKNamedPipe::StreamPipe(
      Str(path_), qkfoundation::io::IQKNamedPipe::kModeReadWrite, 0, 0);
  QKRef<INCService> service(INCService::Service(channel));
  service->Execute(INCRequest::Request(Str("one")));
  service->Execute(INCRequest::Request(Str("two")));
  EXPECT_THROW(service->Execute(INCRequest::Request(Str("drop"))),
               qkfoundation::base::IQKException);
  const std::string message =
      MessageOf<QKIllegalState>([&] { service->Execute(INCRequest::Request(Str("three"))); });
  EXPECT_EQ(message.rfind("SingletonFactory already connected (stream: ", 0), 0u) << message;
  EXPECT_EQ(Peer().Connections().size(), 1u);
  service->Dispose(true);
}

TEST_F(ChannelFactoryTest, PipeFactoryConnectsToItsPath) {
  StartPeer();
  auto *factory =
      dynamic_cast<qkfoundation::ncomm::PipeFactory *>(INCChannelFactory::PipeFactory(Str(path_)));
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(Text(factory->Path()), path_);
  ASSERT_NE(factory->Connect(false), nullptr);
  EXPECT_TRUE(Peer().WaitForConnections(1));
}

// A listener whose queue is full holds a connect up to a second; Cancel ends
// it at once (it is repeated until it meets the connect, which may not have
// begun yet when it is first called).
TEST_F(ChannelFactoryTest, PipeFactoryCancelEndsAConnectToAFullQueue) {
  const std::string path = dir_ / "full.sock";
  nettest::RawLocalSocket busy(path, 0);
  ASSERT_TRUE(busy.Ok());
  QKRef<INCChannelFactory> factory(INCChannelFactory::PipeFactory(Str(path)));
  QKRef<IQKTimeoutChannel> queued(factory->Connect(false));  // backlog 0 still queues one
  std::future<int> attempt = std::async(std::launch::async, [&] {
    qkfoundation::ncomm::NCPoolScope pool;
    try {
      factory->Connect(false);
      return 0;
    } catch (qkfoundation::system::QKSysError &e) {
      return e.Code();
    }
  });
  EXPECT_TRUE(qkfoundation::testsupport::Eventually([&] {
    factory->Cancel();
    return attempt.wait_for(std::chrono::milliseconds(1)) == std::future_status::ready;
  }));
  EXPECT_EQ(attempt.get(), ECANCELED);
  queued->Close();
}

TEST_F(ChannelFactoryTest, SocketFactoryReachesATcpPeer) {
  using qkfoundation::net::IQKInet4Addr;
  kestro_test::ScriptedPeer peer;
  QKRef<qkfoundation::net::IQKTcpServer> server(
      qkfoundation::net::IQKTcpServer::Server(IQKInet4Addr::LoopbackAddr(0), 1));
  const int port = dynamic_cast<IQKInet4Addr *>(server->LocalAddress())->Port();
  std::thread acceptor = InPool([&] { peer.Serve(server->Accept()); });
  QKRef<INCService> service(INCService::Service(
      INCChannelFactory::SocketFactory(IQKInet4Addr::LoopbackAddr(port)), 1, 0));
  INCResult *result = service->Execute(INCRequest::Request(Str("over tcp")));
  EXPECT_EQ(IntEntry(result->Results(), "status"), 0);
  acceptor.join();
  service->Dispose(false);
  EXPECT_TRUE(peer.WaitForEnded(1));
  EXPECT_TRUE(peer.Connections().at(0).closedWithNull);
}

}  // namespace
}  // namespace ncommtest
