// A host's Send to another host's listener through the stand-in broker, for
// suite messages of 1 KiB payloads (--payload_bytes=N for another size): one-way latency (from Send until the receiving
// host's listener has the message) and messages per second. This process is
// the sending host; its library launches the broker through the preference
// in a private folder, and the receiving host is the end-to-end tests' host
// program in a process of its own, which reports every message its listener
// gets on a line. Beside them, in the same run: the raw two-hop relay floor
// over Unix sockets moving the same byte counts (RawRelay.h), and what the
// discovery checks that precede every send cost on their own. The ratios are
// printed at the end.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BrokerDiscovery.h"
#include "BrokerWire.h"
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

// The payload of each message: 1 KiB unless --payload_bytes=N says otherwise.
std::size_t g_payloadSize = 1024;
// Messages sent per iteration of the throughput benchmarks.
constexpr int kBurst = 200;
constexpr const char *kSenderApp = "com.example.bench.Sender";
constexpr const char *kReceiverApp = "com.example.bench.Receiver";
// How long the two hosts may take to join and see each other.
constexpr std::chrono::seconds kJoinLimit{60};

[[noreturn]] void Fail(const std::string &what) {
  std::fprintf(stderr, "dispatcher_bench: %s\n", what.c_str());
  std::exit(1);
}

// The run's bus: this process joined as the sender, the receiving host
// joined and known to the sender. Left (dispatcher released, processes ended
// and reaped) with the object.
class BenchBus {
 public:
  BenchBus() : m_bus(KESTRO_E2E_HOST, KESTRO_BROKER_EXECUTABLE) {
    qkfoundation::testsupport::JoinFromThisProcess(m_bus);

    if (IKestroMessageDispatcher::SetConfig(kSenderApp, "1.0") != 0 ||
        IKestroMessageDispatcher::GetInstance(&m_dispatcher) != 0) {
      Fail("the sender cannot join");
    }
    if (!Eventually([this] { return m_dispatcher->IsDispatcherReady(); }, kJoinLimit)) {
      Fail("no endpoint list came from the broker");
    }
    m_receiver = m_bus.StartHost(kReceiverApp);
    std::string rest;
    if (!m_receiver->ExpectRest("ready ", rest)) Fail("the receiver cannot join");
    m_receiverId = rest.substr(0, rest.find(' '));
    if (!Eventually([this] { return ListsEndPoint(*m_dispatcher, m_receiverId); }, kJoinLimit))
      Fail("the sender never saw the receiver");

    SuiteMessage message("kestro.SuiteMessage.e2e.Payload");
    message.SetSource(m_dispatcher->GetSelfEndPoint());
    EndPoint to;
    to.SetId(m_receiverId.c_str());
    to.SetAppId(kReceiverApp);
    to.SetAppVersion("1.0");
    message.SetDestination(to);
    const std::string payload = PayloadPattern(g_payloadSize);
    message.SetPayload(payload.data(), payload.size());
    m_message.reset(static_cast<SuiteMessage *>(message.Clone()));
  }
  ~BenchBus() {
    if (m_dispatcher) IKestroMessageDispatcher::ReleaseInstance();
  }

  IKestroMessageDispatcher &Dispatcher() { return *m_dispatcher; }
  const SuiteMessage &Message() const { return *m_message; }
  // The data element of the message, as Send puts it on the wire.
  std::string Data() const {
    return TextOf(*m_message, &SuiteMessage::GetDataSize, &SuiteMessage::GetData);
  }
  // Waits for the receiver's report of one message.
  bool Received() {
    std::string line;
    return m_receiver->Expect("suite ", line) &&
           line.compare(line.size() - 10, 10, "intact=yes") == 0;
  }

 private:
  PrivateBus m_bus;
  IKestroMessageDispatcher *m_dispatcher = nullptr;
  std::unique_ptr<HostProcess> m_receiver;
  std::string m_receiverId;
  std::unique_ptr<SuiteMessage> m_message;
};

void SendOneWay(benchmark::State &state, BenchBus &bus) {
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    if (bus.Dispatcher().Send(bus.Message()) != 0) {
      state.SkipWithError("Send failed");
      break;
    }
    if (!bus.Received()) {
      state.SkipWithError("the receiver did not get the message whole");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(g_payloadSize));
}

void SendThroughput(benchmark::State &state, BenchBus &bus) {
  for (auto _ : state) {
    for (int n = 0; n < kBurst; ++n) {
      if (bus.Dispatcher().Send(bus.Message()) != 0) {
        state.SkipWithError("Send failed");
        return;
      }
    }
    for (int n = 0; n < kBurst; ++n) {
      if (!bus.Received()) {
        state.SkipWithError("the receiver did not get every message whole");
        return;
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * kBurst);
}

// What DispatchEvent asks of the machine before every send: the update
// semaphore, then the broker's location (stat of the install paths, the
// specifier file, the preference file read and parsed, stat of its path).
void DiscoveryChecks(benchmark::State &state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(ostrel::kestro::servicemgr::IsOstrelIPCBrokerUpdating());
    benchmark::DoNotOptimize(ostrel::kestro::servicemgr::IsOstrelIPCBrokerFileExist());
  }
}

}  // namespace

// Takes --payload_bytes=N out of the arguments.
void TakePayloadOption(int &argc, char **argv) {
  const std::string option = "--payload_bytes=";
  int kept = 0;
  for (int i = 0; i < argc; ++i) {
    if (i > 0 && std::string(argv[i]).compare(0, option.size(), option) == 0) {
      g_payloadSize = std::stoul(std::string(argv[i]).substr(option.size()));
      continue;
    }
    argv[kept++] = argv[i];
  }
  argc = kept;
}

int main(int argc, char **argv) {
  TakePayloadOption(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  qkfoundation::base::IQKAutoReleasePool *pool = qkfoundation::base::IQKAutoReleasePool::Create();
  int status = 0;
  {
    BenchBus bus;
    // The library's names: its event channel, a session id of its form.
    const std::string session =
        std::to_string(::getpid()) + "." + std::to_string(std::time(nullptr));
    const std::string channel = qkfoundation::duskwell::BrokerSettings::kEventChannel;
    const kestro_bench::RelayBytes bytes = kestro_bench::MessageBytes(
        {channel, session, kSenderApp, "1.0", "kestro.SuiteMessage.e2e.Payload", bus.Data()},
        {channel, session, kReceiverApp, "1.0", "", ""});
    benchmark::RegisterBenchmark("BM_SendOneWay", SendOneWay, std::ref(bus))
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_RawRelayOneWay", kestro_bench::RawRelayOneWay, bytes)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_SendThroughput", SendThroughput, std::ref(bus))
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_RawRelayThroughput", kestro_bench::RawRelayThroughput, 1,
                                 kBurst, bytes)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_DiscoveryChecks", DiscoveryChecks)
        ->Unit(benchmark::kMicrosecond);

    kestro_bench::RatioReporter reporter;
    if (benchmark::RunSpecifiedBenchmarks(&reporter) == 0) status = 1;
    const std::string size = std::to_string(g_payloadSize) + "-byte";
    reporter.PrintRatio(("one-way latency of a " + size + " Send to the raw relay floor").c_str(),
                        "BM_SendOneWay/manual_time", "BM_RawRelayOneWay/manual_time");
    reporter.PrintRatio(
        ("time per " + size + " message of a burst of Sends to the raw relay floor").c_str(),
                        "BM_SendThroughput/real_time", "BM_RawRelayThroughput/real_time");
    reporter.PrintRatio("share of a Send's one-way latency spent in the discovery checks",
                        "BM_DiscoveryChecks", "BM_SendOneWay/manual_time");
  }
  pool->Dispose();
  return status;
}
