// A round trip between two hosts through the stand-in broker, with real
// libraries at both ends: this process (host A) Sends a suite message to
// host B, whose listener, on B's receive thread, Sends it back; the time
// runs until A's listener has it. B is roundtrip_echo_host in a process of
// its own; A's library launches the broker on a private bus. Payloads of
// 100 B, 1 KiB and 16 KiB. Beside each, in the same run: the protocol floor
// (EpollBrokerFloor.h: the same four exchanges with the same byte counts
// through a one-thread epoll broker) and the raw relay's one-way floor
// (RawRelay.h). Pin the whole run to three cores:
//   taskset -c 1,2,3 build/bench/roundtrip_bench
// --broker=PATH runs another build's broker program (a path ending in
// /OstrelIPCBroker), to set two brokers side by side in runs of their own.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Arrival.h"
#include "BrokerWire.h"
#include "EpollBrokerFloor.h"
#include "Eventually.h"
#include "HostProcess.h"
#include "PayloadPattern.h"
#include "PrivateBus.h"
#include "RatioReporter.h"
#include "RawRelay.h"
#include "RelayFloor.h"
#include "TextOf.h"
#include "ThisProcessOnBus.h"
#include "base/IQKAutoReleasePool.h"
#include "duskwell/BrokerSettings.h"
#include "kestro/Kestro.h"

namespace {

using namespace ostrel::kestro::api5;
using qkfoundation::testsupport::Eventually;
using qkfoundation::testsupport::ListsEndPoint;
using qkfoundation::testsupport::HostProcess;
using qkfoundation::testsupport::PayloadPattern;
using qkfoundation::testsupport::PrivateBus;
using qkfoundation::testsupport::TextOf;
using Clock = std::chrono::steady_clock;

constexpr const char *kType = "kestro.SuiteMessage.bench.RoundTrip";
constexpr const char *kSenderApp = "com.example.bench.Sender";
constexpr const char *kEchoApp = "com.example.bench.Echo";
constexpr std::chrono::seconds kJoinLimit{60};
const std::size_t kSizes[] = {100, 1024, 16384};

[[noreturn]] void Fail(const std::string &what) {
  std::fprintf(stderr, "roundtrip_bench: %s\n", what.c_str());
  std::exit(1);
}

// The run's bus: this process joined as host A, the echoing host B joined
// and known to A; A's listener counts the messages that come back.
class RoundTripBus : public IKestroMessageListener {
 public:
  explicit RoundTripBus(const std::string &broker) : m_bus(KESTRO_ECHO_HOST, broker) {
    qkfoundation::testsupport::JoinFromThisProcess(m_bus);
    if (IKestroMessageDispatcher::SetConfig(kSenderApp, "1.0") != 0 ||
        IKestroMessageDispatcher::GetInstance(&m_dispatcher) != 0) {
      Fail("host A cannot join");
    }
    m_dispatcher->AddMessageListener(this);
    if (!Eventually([this] { return m_dispatcher->IsDispatcherReady(); }, kJoinLimit)) {
      Fail("no endpoint list came from the broker");
    }
    m_echo = m_bus.StartHost(kEchoApp);
    if (!m_echo->ExpectRest("ready ", m_echoId)) Fail("host B cannot join");
    if (!Eventually([this] { return ListsEndPoint(*m_dispatcher, m_echoId); }, kJoinLimit)) {
      Fail("A never saw B");
    }
    for (std::size_t size : kSizes) {
      SuiteMessage message(kType);
      message.SetSource(m_dispatcher->GetSelfEndPoint());
      EndPoint to;
      to.SetId(m_echoId.c_str());
      to.SetAppId(kEchoApp);
      to.SetAppVersion("1.0");
      message.SetDestination(to);
      const std::string payload = PayloadPattern(size);
      message.SetPayload(payload.data(), payload.size());
      m_messages[size].reset(static_cast<SuiteMessage *>(message.Clone()));
    }
  }
  ~RoundTripBus() override {
    m_echo->Command("quit");
    if (m_dispatcher) {
      m_dispatcher->RemoveMessageListener(this);
      IKestroMessageDispatcher::ReleaseInstance();
    }
  }

  void HandleMessage(const KestroMessage *message) override {
    const auto *suite = dynamic_cast<const SuiteMessage *>(message);
    if (!suite || TextOf(*message, &KestroMessage::GetTypeSize, &KestroMessage::GetType) != kType) {
      return;
    }
    m_lastSize = suite->GetPayloadSize() - 1;
    m_arrival.Signal();
  }

  // One message of `size` there and back; false when it did not come back whole.
  bool RoundTrip(std::size_t size) {
    if (m_dispatcher->Send(*m_messages[size]) != 0) return false;
    m_arrival.WaitFor(++m_expected);
    return m_lastSize == size;
  }
  // The broker that A's library launched; -1 when none runs.
  pid_t BrokerPid() {
    const std::vector<pid_t> brokers = m_bus.Brokers();
    return brokers.empty() ? -1 : brokers.front();
  }
  // The data element of the message of `size`, as Send puts it on the wire.
  std::string Data(std::size_t size) const {
    return TextOf(*m_messages.at(size), &SuiteMessage::GetDataSize, &SuiteMessage::GetData);
  }

 private:
  PrivateBus m_bus;
  IKestroMessageDispatcher *m_dispatcher = nullptr;
  std::unique_ptr<HostProcess> m_echo;
  std::string m_echoId;
  std::map<std::size_t, std::unique_ptr<SuiteMessage>> m_messages;
  kestro_bench::Arrival m_arrival;
  long m_expected = 0;
  // Written by the receive thread before Signal, read after WaitFor.
  std::size_t m_lastSize = 0;
};

// What the broker's threads have used so far: CPU time and context switches
// (from /proc, summed over the threads that run now). Per round trip they
// show the broker's share with less noise than the times on a busy machine.
struct Usage {
  double cpuNanoseconds = 0;
  double switches = 0;
};

Usage UsageOf(pid_t pid) {
  Usage usage;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR *dir = ::opendir(tasks.c_str());
  if (!dir) return usage;
  while (dirent *entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const std::string task = tasks + "/" + entry->d_name;
    std::ifstream schedstat(task + "/schedstat");
    double onCpu = 0;
    if (schedstat >> onCpu) usage.cpuNanoseconds += onCpu;
    std::ifstream status(task + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.find("ctxt_switches:") != std::string::npos) {
        usage.switches += std::strtod(line.substr(line.find(':') + 1).c_str(), nullptr);
      }
    }
  }
  ::closedir(dir);
  return usage;
}

void LibraryRoundTrip(benchmark::State &state, RoundTripBus &bus, std::size_t size) {
  const pid_t broker = bus.BrokerPid();
  const Usage before = UsageOf(broker);
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    if (!bus.RoundTrip(size)) {
      state.SkipWithError("the message did not come back whole");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  const Usage after = UsageOf(broker);
  const double trips = static_cast<double>(state.iterations());
  if (trips > 0 && broker > 0) {
    state.counters["broker_cpu_us"] = (after.cpuNanoseconds - before.cpuNanoseconds) / 1e3 / trips;
    state.counters["broker_switches"] = (after.switches - before.switches) / trips;
  }
}

void FloorRoundTrip(benchmark::State &state, kestro_bench::RelayBytes toB,
                    kestro_bench::RelayBytes toA) {
  kestro_bench::EpollBrokerFloor floor(toB, toA);
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    floor.RoundTrip();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  state.counters["request_bytes"] = static_cast<double>(toB.request);
  state.counters["delivery_bytes"] = static_cast<double>(toB.delivery);
}

std::string Name(const char *kind, std::size_t size) {
  return std::string(kind) + "/" + std::to_string(size);
}

}  // namespace

int main(int argc, char **argv) {
  std::string broker = KESTRO_BROKER_EXECUTABLE;
  std::vector<char *> own;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--broker=", 9) == 0) {
      broker = argv[i] + 9;
    } else {
      own.push_back(argv[i]);
    }
  }
  argc = static_cast<int>(own.size());
  argv = own.data();
  std::vector<char *> args = kestro_bench::WithDefaultRepetitions(argc, argv);
  int count = static_cast<int>(args.size()) - 1;
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  qkfoundation::base::IQKAutoReleasePool *pool = qkfoundation::base::IQKAutoReleasePool::Create();
  int status = 0;
  {
    RoundTripBus bus(broker);
    // The library's names: its event channel, a session id of its form.
    const std::string session =
        std::to_string(::getpid()) + "." + std::to_string(std::time(nullptr));
    const std::string channel = qkfoundation::duskwell::BrokerSettings::kEventChannel;
    std::vector<kestro_bench::RatioRow> rows;
    for (std::size_t size : kSizes) {
      const std::string data = bus.Data(size);
      const kestro_bench::RelayBytes toB =
          kestro_bench::MessageBytes({channel, session, kSenderApp, "1.0", kType, data},
                                     {channel, session, kEchoApp, "1.0", "", ""});
      const kestro_bench::RelayBytes toA =
          kestro_bench::MessageBytes({channel, session, kEchoApp, "1.0", kType, data},
                                     {channel, session, kSenderApp, "1.0", "", ""});
      benchmark::RegisterBenchmark(Name("BM_LibraryRoundTrip", size).c_str(), LibraryRoundTrip,
                                   std::ref(bus), size)
          ->UseManualTime()
          ->Unit(benchmark::kMicrosecond)
          ->Apply(kestro_bench::WithSpread);
      benchmark::RegisterBenchmark(Name("BM_FloorRoundTrip", size).c_str(), FloorRoundTrip, toB,
                                   toA)
          ->UseManualTime()
          ->Unit(benchmark::kMicrosecond)
          ->Apply(kestro_bench::WithSpread);
      benchmark::RegisterBenchmark(Name("BM_RawRelayOneWay", size).c_str(),
                                   kestro_bench::RawRelayOneWay, toB)
          ->UseManualTime()
          ->Unit(benchmark::kMicrosecond)
          ->Apply(kestro_bench::WithSpread);
      const double target = size == 100 ? 1.5 : size == 16384 ? 3.0 : 0;
      const std::string label = std::to_string(size) + " B";
      rows.push_back({"round trip " + label, Name("BM_LibraryRoundTrip", size) + "/manual_time",
                      Name("BM_FloorRoundTrip", size) + "/manual_time", target});
      rows.push_back({"floor round trip " + label + " / raw one way",
                      Name("BM_FloorRoundTrip", size) + "/manual_time",
                      Name("BM_RawRelayOneWay", size) + "/manual_time", 0});
    }
    kestro_bench::RatioReporter reporter;
    if (benchmark::RunSpecifiedBenchmarks(&reporter) == 0) status = 1;
    reporter.PrintTable(rows);
  }
  pool->Dispose();
  return status;
}
