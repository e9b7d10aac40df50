// Round trips through the request service: a small request (one string
// parameter) and a small result map, to an in-process peer over a local
// pipe. Beside it the floor: a raw Unix-socket ping-pong of the same byte
// counts, measured in the same run. Their medians and ratio are printed at
// the end. Pin the program to one core (taskset -c N) for both ends on one
// core, or give --cores=A,B for the two ends on two cores.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "RatioReporter.h"
#include "RawRelay.h"
#include "WireSize.h"
#include "base/IQKAutoReleasePool.h"
#include "base/IQKException.h"
#include "data/IQKList.h"
#include "data/IQKMap.h"
#include "data/IQKMutableMap.h"
#include "data/IQKNull.h"
#include "data/IQKNumber.h"
#include "data/IQKString.h"
#include "io/IQKBufferedReader.h"
#include "io/IQKBufferedWriter.h"
#include "io/IQKPipeServer.h"
#include "io/IQKSerializer.h"
#include "ncomm/INCChannelFactory.h"
#include "ncomm/INCRequest.h"
#include "ncomm/INCResult.h"
#include "ncomm/INCService.h"
#include "ncomm/NCUtils.h"

namespace {

using namespace qkfoundation;
using base::IQKAutoReleasePool;
using base::QKRef;
using data::IQKString;
using kestro_bench::ReadExactly;
using kestro_bench::WireSize;
using kestro_bench::WriteExactly;

IQKString *Text(const char *text) {
  return IQKString::UTF8String(text);
}

// --cores=A,B: the client's thread on core A, the peer's on core B, so that
// every round trip crosses between two cores (pinning the whole program to
// two cores lets the system keep both threads on one).
int g_clientCore = -1;
int g_peerCore = -1;

void PinTo(int core) {
  if (core < 0) return;
  cpu_set_t cores;
  CPU_ZERO(&cores);
  CPU_SET(core, &cores);
  if (::pthread_setaffinity_np(::pthread_self(), sizeof cores, &cores) != 0) std::abort();
}

// Takes --cores=A,B out of the arguments.
void TakeCores(int &argc, char **argv) {
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::sscanf(argv[i], "--cores=%d,%d", &g_clientCore, &g_peerCore) == 2) continue;
    argv[kept++] = argv[i];
  }
  argc = kept;
}

IQKType *Request() {
  IQKType *items[] = {
      Text("bench.echo"),
      data::IQKMap::MapWithArgs(Text("text"), Text("hello"), static_cast<IQKType *>(nullptr))};
  return data::IQKList::List(2, items);
}

// [0, {"status": 0, "text": text}]
IQKType *Reply(IQKType *text) {
  data::IQKMutableMap *results = data::IQKMutableMap::Map(2);
  results->Set(Text("status"), data::IQKNumber::Int(0));
  results->Set(Text("text"), text);
  IQKType *items[] = {data::IQKNumber::Int(0), results};
  return data::IQKList::List(2, items);
}

// The server side of the stream, answering every request with Reply().
class EchoPeer {
 public:
  EchoPeer() {
    char pattern[] = "/tmp/kestro-ncbench-XXXXXX";
    if (!::mkdtemp(pattern)) std::abort();
    dir_ = pattern;
    path_ = dir_ + "/peer";
    server_ = io::IQKPipeServer::StreamServer(Text(path_.c_str()));
    thread_ = std::thread([this] {
      PinTo(g_peerCore);
      Serve();
    });
  }
  // After the client has gone: closing the server also ends a wait for a
  // client that never came.
  ~EchoPeer() {
    server_->Close();
    thread_.join();
    ::rmdir(dir_.c_str());
  }
  const std::string &Path() const { return path_; }

 private:
  void Serve() {
    IQKAutoReleasePool *pool = IQKAutoReleasePool::Create();
    try {
      io::IQKChannel *pipe = server_->Accept();
      io::IQKSerializer *serializer = ncomm::NCUtils::Connect(
          io::IQKBufferedReader::Reader(pipe, 8192), io::IQKBufferedWriter::Writer(pipe, 8192));
      serializer->Deserialize();
      serializer->Serialize(data::IQKMutableMap::Map(0))->Flush();
      for (;;) {
        IQKAutoReleasePool *pass = IQKAutoReleasePool::Create();
        IQKType *value = serializer->Deserialize();
        const bool done = dynamic_cast<data::IQKNull *>(value) != nullptr;
        if (!done) {
          IQKType *params = static_cast<data::IQKList *>(value)->Get(1);
          serializer->Serialize(Reply(static_cast<data::IQKMap *>(params)->Get(Text("text"))));
          serializer->Flush();
        }
        pass->Dispose();
        if (done) break;
      }
    } catch (base::IQKException &e) {
      e.Log(util::IQKLog::ERROR);
    }
    pool->Dispose();
  }

  std::string dir_;
  std::string path_;
  QKRef<io::IQKPipeServer> server_;
  std::thread thread_;
};

void BM_RequestServiceRoundTrip(benchmark::State &state) {
  PinTo(g_clientCore);
  IQKAutoReleasePool *pool = IQKAutoReleasePool::Create();
  EchoPeer peer;
  QKRef<ncomm::INCService> service(ncomm::INCService::Service(
      ncomm::INCChannelFactory::PipeFactory(Text(peer.Path().c_str())), 1, 0));
  for (auto _ : state) {
    IQKAutoReleasePool *pass = IQKAutoReleasePool::Create();
    ncomm::INCResult *result = service->Execute(
        ncomm::INCRequest::Request(Text("bench.echo"), Text("text"), Text("hello"), nullptr));
    benchmark::DoNotOptimize(result);
    pass->Dispose();
  }
  service->Dispose(false);
  pool->Dispose();
}
BENCHMARK(BM_RequestServiceRoundTrip)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->Apply(kestro_bench::WithSpread);

void BM_RawUnixSocketFloor(benchmark::State &state) {
  PinTo(g_clientCore);
  IQKAutoReleasePool *pool = IQKAutoReleasePool::Create();
  const std::size_t requestBytes = WireSize(Request());
  const std::size_t replyBytes = WireSize(Reply(Text("hello")));
  pool->Dispose();
  // Connected like the service's pipe: through a listening socket at a path.
  char dir[] = "/tmp/kestro-ncbench-XXXXXX";
  if (!::mkdtemp(dir)) std::abort();
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s/floor", dir);
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  const auto *where = reinterpret_cast<const sockaddr *>(&address);
  if (listener < 0 || ::bind(listener, where, sizeof address) != 0 || ::listen(listener, 1) != 0) {
    std::abort();
  }
  int fds[2] = {::socket(AF_UNIX, SOCK_STREAM, 0), -1};
  if (fds[0] < 0 || ::connect(fds[0], where, sizeof address) != 0) std::abort();
  fds[1] = ::accept(listener, nullptr, nullptr);
  if (fds[1] < 0) std::abort();
  ::close(listener);
  ::unlink(address.sun_path);
  ::rmdir(dir);
  std::thread echo([&] {
    PinTo(g_peerCore);
    std::vector<char> in(requestBytes), out(replyBytes, 'r');
    while (ReadExactly(fds[1], in.data(), requestBytes)) {
      WriteExactly(fds[1], out.data(), replyBytes);
    }
  });
  std::vector<char> out(requestBytes, 'q'), in(replyBytes);
  for (auto _ : state) {
    WriteExactly(fds[0], out.data(), requestBytes);
    if (!ReadExactly(fds[0], in.data(), replyBytes)) std::abort();
  }
  ::shutdown(fds[0], SHUT_RDWR);
  echo.join();
  ::close(fds[0]);
  ::close(fds[1]);
  state.counters["request_bytes"] = static_cast<double>(requestBytes);
  state.counters["reply_bytes"] = static_cast<double>(replyBytes);
}
BENCHMARK(BM_RawUnixSocketFloor)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->Apply(kestro_bench::WithSpread);

}  // namespace

int main(int argc, char **argv) {
  TakeCores(argc, argv);
  std::vector<char *> args = kestro_bench::WithDefaultRepetitions(argc, argv);
  int count = static_cast<int>(args.size()) - 1;
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  kestro_bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintTable({{"request-service round trip / raw socket",
                        "BM_RequestServiceRoundTrip/real_time", "BM_RawUnixSocketFloor/real_time",
                        1.5}});
  benchmark::Shutdown();
  return 0;
}
