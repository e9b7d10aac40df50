// Round trips through the request service: a small request (one string
// parameter) and a small result map, to an in-process peer over a local
// pipe. Beside it the floor: a raw Unix-socket ping-pong of the same byte
// counts, measured in the same run. The ratio of the two is printed at the
// end.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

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

IQKString *Text(const char *text) {
  return IQKString::UTF8String(text);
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

// Counts what a serializer writes.
class CountingChannel : public io::IQKChannel {
 public:
  std::size_t Read(void *, std::size_t) override { return 0; }
  std::size_t Write(const void *, std::size_t count) override {
    bytes += count;
    return count;
  }
  void Close() override {}
  int OSHandle() override { return -1; }
  std::size_t bytes = 0;
};

std::size_t WireSize(IQKType *value) {
  QKRef<CountingChannel> counter = base::QKAdopt(new CountingChannel());
  io::IQKSerializer::XW4Serializer(counter, counter)->Serialize(value);
  return counter->bytes;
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
    thread_ = std::thread([this] { Serve(); });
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
BENCHMARK(BM_RequestServiceRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

// False when the stream ends first.
bool ReadExactly(int fd, char *buffer, std::size_t count) {
  for (std::size_t done = 0; done < count;) {
    const ssize_t n = ::recv(fd, buffer + done, count - done, 0);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void WriteExactly(int fd, const char *buffer, std::size_t count) {
  for (std::size_t done = 0; done < count;) {
    const ssize_t n = ::send(fd, buffer + done, count - done, MSG_NOSIGNAL);
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
}

void BM_RawUnixSocketFloor(benchmark::State &state) {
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
BENCHMARK(BM_RawUnixSocketFloor)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The console report, and the time per round trip of each benchmark.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    // With --benchmark_repetitions the median stands for the benchmark.
    for (const Run &run : runs) {
      if (run.error_occurred) continue;
      const std::string &name = run.run_name.function_name;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        times_[name] = run.GetAdjustedRealTime();
        medians_.insert(name);
      } else if (run.run_type == Run::RT_Iteration && !medians_.count(name)) {
        times_[name] = run.GetAdjustedRealTime();
      }
    }
  }
  void PrintRatio() const {
    auto service = times_.find("BM_RequestServiceRoundTrip");
    auto floor = times_.find("BM_RawUnixSocketFloor");
    if (service == times_.end() || floor == times_.end() || floor->second <= 0) {
      std::printf("ratio to the raw Unix-socket floor: run both benchmarks together\n");
      return;
    }
    std::printf("ratio of the request service round trip to the raw Unix-socket floor: %.2f\n",
                service->second / floor->second);
  }

 private:
  std::map<std::string, double> times_;
  std::set<std::string> medians_;
};

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio();
  benchmark::Shutdown();
  return 0;
}
