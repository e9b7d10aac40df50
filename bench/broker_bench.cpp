// Host to host through the broker (OstrelIPCBroker as a child process, hosts
// on request services of their own, as the library has them): one-way
// latency, from one host's dispatch until the other host's held poll returns
// the message, and throughput of many small suite messages around a ring of
// 2 and 8 hosts. Beside each, in the same run, the floor: a raw relay over
// Unix sockets moving the same byte counts (RawRelay.h). The ratios are
// printed at the end. --broker=PATH runs another build's broker program, to
// set two brokers side by side in runs of their own.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Arrival.h"
#include "BrokerWire.h"
#include "RatioReporter.h"
#include "RawRelay.h"
#include "RelayFloor.h"
#include "base/IQKAutoReleasePool.h"
#include "base/IQKException.h"
#include "base/QKRef.h"
#include "data/IQKList.h"
#include "data/IQKMap.h"
#include "data/IQKMutableMap.h"
#include "data/IQKNumber.h"
#include "data/IQKString.h"
#include "duskwell/EndpointIdentifiers.h"
#include "kestro/EndPoint.h"
#include "kestro/GetEndPointsMessage.h"
#include "kestro/SuiteMessage.h"
#include "ncomm/INCChannelFactory.h"
#include "ncomm/INCRequest.h"
#include "ncomm/INCResult.h"
#include "ncomm/INCService.h"
#include "ncomm/NCPoolScope.h"

namespace {

using namespace qkfoundation;
using base::QKRef;
using data::IQKString;
using kestro_bench::Arrival;
using kestro_bench::RawRelay;
using kestro_bench::RelayBytes;
using kestro_bench::S;
using ncomm::NCPoolScope;

// Messages each host sends per iteration of a throughput benchmark.
constexpr int kBurst = 200;
const char kChannel[] = "kestro.bench.channel";
const char kType[] = "kestro.SuiteMessage.bench.Note";

std::string Data(const std::string &to) {
  ostrel::kestro::api5::SuiteMessage message(kType);
  message.SetPayload("a small note");
  ostrel::kestro::api5::EndPoint destination;
  destination.SetId(to.c_str());
  message.SetDestination(destination);
  std::vector<char> data(message.GetDataSize());
  message.GetData(data.data());
  return data.data();
}

kestro_bench::BrokerEvent Event(const std::string &session, const std::string &data = "") {
  return {kChannel, session, "com.example.Bench", "1.0", kType, data};
}

// The byte counts of one message as the broker path moves it.
RelayBytes MessageBytes() {
  return kestro_bench::MessageBytes(Event("s1", Data("2")), Event("s2"));
}

// The broker program the run starts.
std::string g_brokerProgram = KESTRO_BROKER_EXECUTABLE;

// One broker for the whole run, on a control identifier of its own.
class Broker {
 public:
  static Broker &Instance() {
    static Broker broker;
    return broker;
  }
  const std::string &Path() const { return path_; }
  ~Broker() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }

 private:
  Broker() {
    const std::string id = "kestro-bench-" + std::to_string(::getpid()) + ".ctrl";
    {
      NCPoolScope pool;
      path_ = duskwell::EndpointIdentifiers::SocketPath(S(id))->UTF8String();
    }
    // Log lines (one per routed message) go nowhere: they are not measured.
    std::vector<std::string> args = {g_brokerProgram, "--control-id", id, "--log",
                                     "/dev/null",     "--idle",       "0"};
    std::vector<char *> argv;
    for (std::string &arg : args) argv.push_back(&arg[0]);
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    for (int i = 0; i < 3000 && !Listening(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!Listening()) {
      std::fprintf(stderr, "the broker does not listen on %s\n", path_.c_str());
      std::abort();
    }
  }
  bool Listening() const {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
  }

  std::string path_;
  pid_t pid_ = -1;
};

// A request of `call` with the parameters that BrokerWire.h makes, so that
// the broker path moves the bytes the floor is given (autoreleased).
ncomm::INCRequest *Request(const char *call, data::IQKMap *params) {
  ncomm::INCRequest *request = ncomm::INCRequest::Request(S(call));
  for (data::IQKMap::Iterator *entries = params->EntryIterator(); entries->HasNext();) {
    const data::IQKMap::KeyValue entry = entries->Next();
    request->Params()->Set(entry.key, entry.value);
  }
  return request;
}

// A host on the broker with a request service of its own.
class Host {
 public:
  explicit Host(const std::string &session) : session_(session) {
    NCPoolScope pool;
    service_ = ncomm::INCService::Service(
        ncomm::INCChannelFactory::PipeFactory(S(Broker::Instance().Path())), 5, 0);
    // The first poll returns the arrival's endpoint list, which names us.
    for (data::IQKMap *event : Poll()) {
      ostrel::kestro::impl::GetEndPointsMessage list;
      list.SetData(static_cast<IQKString *>(event->Get(S("data")))->UTF8String());
      const ostrel::kestro::api5::EndPoint own = list.GetSourceEndPoint();
      std::vector<char> id(own.GetIdSize());
      own.GetId(id.data());
      endpoint_ = id.data();
    }
  }
  ~Host() { Close(); }
  // Drops every connection: a poll in progress fails.
  void Close() {
    NCPoolScope pool;
    service_->Dispose(true);
  }
  const std::string &EndPoint() const { return endpoint_; }

  // The events of one poll (autoreleased into the caller's pool).
  std::vector<data::IQKMap *> Poll() {
    ncomm::INCRequest *request =
        Request("mivo.waitforevent", kestro_bench::PollParams(Event(session_)));
    data::IQKMap *results = service_->Execute(request)->Results();
    std::vector<data::IQKMap *> events;
    if (auto *list = dynamic_cast<data::IQKList *>(results->Get(S("event")))) {
      for (int i = 0; i < list->Count(); ++i) {
        events.push_back(static_cast<data::IQKMap *>(list->Get(i)));
      }
    }
    return events;
  }
  // Receives `count` suite messages; other events are let by.
  void Receive(int count) {
    while (count > 0) {
      NCPoolScope pool;
      for (data::IQKMap *event : Poll()) {
        if (std::strcmp(static_cast<IQKString *>(event->Get(S("type")))->UTF8String(), kType) ==
            0) {
          --count;
        }
      }
    }
  }
  void Send(const std::string &data) {
    NCPoolScope pool;
    ncomm::INCRequest *request =
        Request("mivo.dispatchevent", kestro_bench::DispatchParams(Event(session_, data)));
    data::IQKMap *results = service_->Execute(request)->Results();
    if (static_cast<data::IQKNumber *>(results->Get(S("status")))->IntValue() != 0) std::abort();
  }

 private:
  std::string session_;
  std::string endpoint_;
  QKRef<ncomm::INCService> service_;
};

std::string NextSession() {
  static int counter = 0;
  return "bench-" + std::to_string(++counter);
}

using Clock = std::chrono::steady_clock;

void BM_BrokerOneWay(benchmark::State &state) {
  NCPoolScope pool;
  Host a(NextSession());
  Host b(NextSession());
  const std::string data = Data(b.EndPoint());
  Arrival arrival;
  long expected = 0;
  std::thread receiver([&] {
    NCPoolScope threadPool;
    for (;;) {
      NCPoolScope pass;
      std::vector<data::IQKMap *> events;
      try {
        events = b.Poll();
      } catch (base::IQKException &) {
        return;  // the host is closed at the end
      }
      for (std::size_t i = 0; i < events.size(); ++i) arrival.Signal();
    }
  });
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    a.Send(data);
    arrival.WaitFor(++expected);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  b.Close();
  receiver.join();
}
BENCHMARK(BM_BrokerOneWay)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_RawRelayOneWay(benchmark::State &state) {
  kestro_bench::RawRelayOneWay(state, MessageBytes());
}
BENCHMARK(BM_RawRelayOneWay)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Each host sends kBurst messages to the next one around the ring and
// receives as many from the one before, all at once.
void BM_BrokerThroughput(benchmark::State &state) {
  NCPoolScope pool;
  const int count = static_cast<int>(state.range(0));
  std::vector<std::unique_ptr<Host>> hosts;
  for (int i = 0; i < count; ++i) hosts.push_back(std::make_unique<Host>(NextSession()));
  // Every arrival left a list with the hosts before it; take them now.
  for (int i = 0; i + 1 < count; ++i) {
    NCPoolScope lists;
    hosts[i]->Poll();
  }
  std::vector<std::string> data;
  for (int i = 0; i < count; ++i) data.push_back(Data(hosts[(i + 1) % count]->EndPoint()));
  for (auto _ : state) {
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
      threads.emplace_back([&, i] {
        NCPoolScope threadPool;
        for (int n = 0; n < kBurst; ++n) hosts[i]->Send(data[i]);
      });
      threads.emplace_back([&, i] {
        NCPoolScope threadPool;
        hosts[i]->Receive(kBurst);
      });
    }
    for (std::thread &thread : threads) thread.join();
  }
  state.SetItemsProcessed(state.iterations() * count * kBurst);
}
BENCHMARK(BM_BrokerThroughput)->Arg(2)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_RawRelayThroughput(benchmark::State &state) {
  kestro_bench::RawRelayThroughput(state, static_cast<int>(state.range(0)), kBurst, MessageBytes());
}
BENCHMARK(BM_RawRelayThroughput)->Arg(2)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  std::vector<char *> own;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--broker=", 9) == 0) {
      g_brokerProgram = argv[i] + 9;
    } else {
      own.push_back(argv[i]);
    }
  }
  argc = static_cast<int>(own.size());
  argv = own.data();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  base::IQKAutoReleasePool *pool = base::IQKAutoReleasePool::Create();
  kestro_bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio("one-way latency through the broker to the raw relay floor",
                      "BM_BrokerOneWay/manual_time", "BM_RawRelayOneWay/manual_time");
  reporter.PrintRatio("throughput time of 2 hosts through the broker to the raw relay floor",
                      "BM_BrokerThroughput/2/real_time", "BM_RawRelayThroughput/2/real_time");
  reporter.PrintRatio("throughput time of 8 hosts through the broker to the raw relay floor",
                      "BM_BrokerThroughput/8/real_time", "BM_RawRelayThroughput/8/real_time");
  benchmark::Shutdown();
  pool->Dispose();
  return 0;
}
