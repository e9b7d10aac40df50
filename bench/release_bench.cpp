// How long a host's last ReleaseInstance takes, whatever state the broker is
// in when it comes: the receive thread may be in a held poll, in a handshake,
// in a connect waiting for room in a full listen queue, or polling for a
// broker it has just started. Each state is a benchmark of its own (manual
// time: only the release is timed; the dispatcher is obtained and the state
// reached before); at the end a table gives the median and the slowest
// release of each state and the median over all of them.
//
// The library is pointed at a private control pipe and install root: the
// "broker" it would start is a program that exits at once, so the states
// without a broker stay as they are; the healthy and stopped states run the
// real broker, started here.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Eventually.h"
#include "PrivateBrokerSettings.h"
#include "TempDir.h"
#include "base/IQKAutoReleasePool.h"
#include "kestro/Kestro.h"

namespace {

using namespace ostrel::kestro::api5;
using qkfoundation::testsupport::Eventually;
using Clock = std::chrono::steady_clock;

// Releases timed per state.
constexpr int kReleases = 15;
// How long the receive thread is given to reach the state's wait before the
// release (a connect to a full queue lasts up to a second; the release
// comes inside it).
constexpr std::chrono::milliseconds kSettle{100};
constexpr std::chrono::seconds kLimit{30};

[[noreturn]] void Fail(const std::string &what) {
  std::fprintf(stderr, "release_bench: %s\n", what.c_str());
  std::exit(1);
}

std::string UserName() {
  const passwd *entry = ::getpwuid(::getuid());
  return entry ? entry->pw_name : "";
}

sockaddr_un Address(const std::string &path) {
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  return address;
}

// A local socket at `path` bound by this process; listening with `backlog`
// unless that is below 0.
int Bound(const std::string &path, int backlog) {
  ::unlink(path.c_str());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  const sockaddr_un address = Address(path);
  if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
      (backlog >= 0 && ::listen(fd, backlog) != 0)) {
    Fail("cannot bind " + path);
  }
  return fd;
}

// The run's private installation and pipe, and every release timed.
class Setting {
 public:
  Setting() : m_dir("release-bench") {
    std::string id = "com.ostrel.kestro.bench.release." + std::to_string(::getpid());
    m_brokerId = id;
    m_control = "/tmp/" + id + ".ctrl-" + UserName();
    // What the library would start: a program that does nothing.
    const std::string folder = m_dir.Path() +
                               "/Library/Application Support/Ostrel/Ostrel Hub Common/IPCBox/"
                               "OstrelIPCBroker.app/Contents/MacOS";
    for (std::size_t at = 0; at != std::string::npos;) {
      at = folder.find('/', at + 1);
      ::mkdir(folder.substr(0, at).c_str(), 0700);
    }
    const std::string dummy = folder + "/OstrelIPCBroker";
    std::ofstream(dummy) << "#!/bin/sh\nexit 0\n";
    ::chmod(dummy.c_str(), 0700);
    ::mkdir((m_dir / "config").c_str(), 0700);
    ::setenv("XDG_CONFIG_HOME", (m_dir / "config").c_str(), 1);
    qkfoundation::testsupport::UsePrivateBroker(m_brokerId, m_dir.Path());
  }
  ~Setting() { ::unlink(m_control.c_str()); }

  const std::string &Control() const { return m_control; }

  // The real broker on the private pipe, started here; its pid.
  pid_t StartBroker() {
    const pid_t pid = ::fork();
    if (pid == 0) {
      const std::string control = m_brokerId + ".ctrl";
      ::execl(KESTRO_BROKER_EXECUTABLE, KESTRO_BROKER_EXECUTABLE, "--control-id", control.c_str(),
              "--idle", "0", "--log", "/dev/null", static_cast<char *>(nullptr));
      ::_exit(127);
    }
    struct stat info;
    if (pid < 0 || !Eventually([&] { return ::stat(m_control.c_str(), &info) == 0; }, kLimit)) {
      Fail("the broker did not start");
    }
    return pid;
  }
  static void StopBroker(pid_t pid) {
    ::kill(pid, SIGCONT);
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
  }

  void Record(const std::string &state, double seconds) { m_times[state].push_back(seconds); }

  void PrintTable() const {
    std::vector<double> all;
    std::printf("\nLast ReleaseInstance by the broker's state (%d releases each):\n", kReleases);
    std::printf("  %-34s %12s %12s\n", "state", "median ms", "slowest ms");
    for (const std::string &state : m_order) {
      auto found = m_times.find(state);
      if (found == m_times.end() || found->second.empty()) continue;
      std::vector<double> times = found->second;
      all.insert(all.end(), times.begin(), times.end());
      std::printf("  %-34s %12.3f %12.3f\n", state.c_str(), Median(times) * 1e3,
                  *std::max_element(times.begin(), times.end()) * 1e3);
    }
    if (!all.empty()) {
      std::printf("  %-34s %12.3f %12.3f\n", "all states", Median(all) * 1e3,
                  *std::max_element(all.begin(), all.end()) * 1e3);
    }
  }
  void Expect(const std::string &state) { m_order.push_back(state); }

 private:
  static double Median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    const std::size_t n = times.size();
    return n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
  }

  qkfoundation::testsupport::TempDir m_dir;
  std::string m_brokerId;
  std::string m_control;
  std::map<std::string, std::vector<double>> m_times;
  std::vector<std::string> m_order;
};

// One state: `enter` is run once before the releases and `leave` after;
// `reached` waits, after each GetInstance, until the receive thread is where
// the state holds it (false: give up).
struct State {
  const char *name;
  std::function<void()> enter;
  std::function<bool()> reached;
  std::function<void()> leave;
};

void LastRelease(benchmark::State &state, Setting &setting, const State &broker) {
  broker.enter();
  for (auto _ : state) {
    IKestroMessageDispatcher *dispatcher = nullptr;
    if (IKestroMessageDispatcher::GetInstance(&dispatcher) != 0) {
      state.SkipWithError("GetInstance failed");
      break;
    }
    if (!broker.reached()) {
      IKestroMessageDispatcher::ReleaseInstance();
      state.SkipWithError("the state was not reached");
      break;
    }
    const Clock::time_point start = Clock::now();
    IKestroMessageDispatcher::ReleaseInstance();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    setting.Record(broker.name, seconds);
  }
  broker.leave();
}

void OnRefresh(void *answered) {
  static_cast<std::atomic<bool> *>(answered)->store(true);
}

// Accepts every connection at the pipe and keeps it, never reading or
// writing: the library's handshake waits.
class SilentAcceptor {
 public:
  explicit SilentAcceptor(const std::string &path) : m_listener(Bound(path, 5)) {
    m_thread = std::thread([this] {
      while (!m_stop.load()) {
        pollfd entry = {m_listener, POLLIN, 0};
        if (::poll(&entry, 1, 10) != 1) continue;
        const int fd = ::accept(m_listener, nullptr, nullptr);
        if (fd < 0) continue;
        m_held.push_back(fd);
        m_accepted.fetch_add(1);
      }
    });
  }
  ~SilentAcceptor() {
    m_stop.store(true);
    m_thread.join();
    for (int fd : m_held) ::close(fd);
    ::close(m_listener);
  }
  int Accepted() const { return m_accepted.load(); }

 private:
  int m_listener;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_accepted{0};
  std::vector<int> m_held;
  std::thread m_thread;
};

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  qkfoundation::base::IQKAutoReleasePool *pool = qkfoundation::base::IQKAutoReleasePool::Create();
  int status = 0;
  {
    Setting setting;
    if (IKestroMessageDispatcher::SetConfig("com.example.bench.Release", "1.0") != 0) {
      Fail("cannot configure");
    }
    pid_t broker = -1;
    std::unique_ptr<SilentAcceptor> acceptor;
    int lastAccepted = 0;
    std::vector<int> sockets;
    auto closeSockets = [&] {
      for (int fd : sockets) ::close(fd);
      sockets.clear();
      ::unlink(setting.Control().c_str());
    };
    auto settled = [] {
      std::this_thread::sleep_for(kSettle);
      return true;
    };
    // A refresh answered: the receive thread polls the broker (and is back
    // in a held poll moments later).
    auto ready = [] {
      IKestroMessageDispatcher *dispatcher = nullptr;
      IKestroMessageDispatcher::GetInstance(&dispatcher);
      std::atomic<bool> answered{false};
      dispatcher->AddRefreshEndPointsCallback(OnRefresh, &answered);
      const bool ok = Eventually(
          [&] {
            dispatcher->RefreshEndPoints();
            return answered.load();
          },
          kLimit);
      dispatcher->RemoveRefreshEndPointsCallback(OnRefresh, &answered);
      IKestroMessageDispatcher::ReleaseInstance();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      return ok;
    };
    const std::vector<State> states = {
        {"healthy (poll held)", [&] { broker = setting.StartBroker(); }, ready,
         [&] { Setting::StopBroker(broker); }},
        {"accepts and never answers",
         [&] {
           acceptor = std::make_unique<SilentAcceptor>(setting.Control());
           lastAccepted = 0;
         },
         [&] {
           const bool ok = Eventually([&] { return acceptor->Accepted() > lastAccepted; }, kLimit);
           lastAccepted = acceptor->Accepted();
           return ok;
         },
         [&] {
           acceptor.reset();
           ::unlink(setting.Control().c_str());
         }},
        {"stopped (SIGSTOP, poll held)", [&] { broker = setting.StartBroker(); },
         [&] {
           ::kill(broker, SIGCONT);
           if (!ready()) return false;
           ::kill(broker, SIGSTOP);
           return settled();
         },
         [&] { Setting::StopBroker(broker); }},
        {"killed with its socket left",
         [&] {
           broker = setting.StartBroker();
           ::kill(broker, SIGKILL);
           ::waitpid(broker, nullptr, 0);
         },
         settled, [&] { ::unlink(setting.Control().c_str()); }},
        {"never binds (no socket)", [&] { ::unlink(setting.Control().c_str()); }, settled,
         [] {}},
        {"full listen queue (backlog 5)",
         [&] {
           sockets.push_back(Bound(setting.Control(), 5));
           const sockaddr_un address = Address(setting.Control());
           for (;;) {
             const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
             if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
               ::close(fd);
               break;
             }
             sockets.push_back(fd);
           }
         },
         settled, closeSockets},
    };
    for (const State &state : states) {
      setting.Expect(state.name);
      benchmark::RegisterBenchmark(("BM_LastRelease/" + std::string(state.name)).c_str(),
                                   LastRelease, std::ref(setting), std::cref(state))
          ->Iterations(kReleases)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    }
    benchmark::ConsoleReporter reporter;
    if (benchmark::RunSpecifiedBenchmarks(&reporter) == 0) status = 1;
    setting.PrintTable();
  }
  pool->Dispose();
  return status;
}
