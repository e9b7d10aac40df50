#include "BrokerProgram.h"

#include <cstdio>
#include <string>
#include <vector>

#include "AppTable.h"
#include "BrokerCalls.h"
#include "BrokerOptions.h"
#include "BrokerServer.h"
#include "Bus.h"
#include "ControlAnswers.h"
#include "ControlPipe.h"
#include "__posix__/QKTerminationSignals.h"
#include "__posix__/UnixSocketAddress.h"
#include "base/IQKException.h"
#include "data/IQKString.h"
#include "data/QKStringLiteral.h"
#include "duskwell/EndpointIdentifiers.h"
#include "ncomm/NCPoolScope.h"
#include "system/IQKEnvironment.h"
#include "thread/IQKRunnable.h"
#include "thread/IQKThread.h"
#include "util/IQKLog.h"
#include "util/QKLog.h"

namespace ostrel {
namespace kestro {
namespace broker {

using qkfoundation::base::QKAdopt;
using qkfoundation::base::QKRef;
using qkfoundation::data::IQKString;
using qkfoundation::posix::QKTerminationSignals;
using qkfoundation::util::QKLog;

namespace {

// Turns SIGTERM and SIGINT into a stop of the bus, on a thread of its own.
class SignalWatcher : public qkfoundation::thread::IQKRunnable {
 public:
  explicit SignalWatcher(Bus &bus) : bus_(bus) {}
  void Run() override {
    for (;;) {
      const QKTerminationSignals::Caught caught = QKTerminationSignals::Wait();
      if (bus_.IsStopping()) return;
      if (!caught.terminate) continue;
      QKLog::Info("%s received", caught.name);
      bus_.Stop(Bus::StopReason::kSignal);
      return;
    }
  }

 private:
  Bus &bus_;
};

int Refuse(int status, const std::string &message) {
  std::fprintf(stderr, "OstrelIPCBroker: %s\n", message.c_str());
  return status;
}

std::string SocketPathOf(const BrokerOptions &options) {
  IQKString *identifier = options.controlId.empty()
                              ? qkfoundation::duskwell::EndpointIdentifiers::Control()
                              : IQKString::UTF8String(options.controlId.c_str());
  return qkfoundation::duskwell::EndpointIdentifiers::SocketPath(identifier)->UTF8String();
}

// A broker that a host's library started holds the host's standard streams;
// once it serves, standard input and output lead nowhere, and standard error
// joins the log file when there is one, so that nobody reading a host's
// output waits for the broker as well.
void LetGoOfStandardStreams(const BrokerOptions &options) {
  qkfoundation::system::IQKEnvironment *environment =
      qkfoundation::system::IQKEnvironment::Instance();
  IQKString *nowhere = environment->NullDevice();
  environment->RedirectStdInput(nowhere, QK_LITERAL("r"));
  environment->RedirectStdOutput(nowhere, QK_LITERAL("w"));
  if (!options.logFile.empty()) {
    environment->RedirectStdError(IQKString::UTF8String(options.logFile.c_str()),
                                  QK_LITERAL("a"));
  }
}

int Serve(const BrokerOptions &options, const AppTable &table, const std::string &path) {
  ControlPipe pipe(path);
  std::string message;
  switch (pipe.Open(message)) {
    case ControlPipe::Opening::kAnswering:
      QKLog::Info("Not started: %s", message.c_str());
      return BrokerProgram::kStopped;
    case ControlPipe::Opening::kRefused:
      QKLog::Error("Not started: %s", message.c_str());
      return Refuse(BrokerProgram::kCannotListen, message);
    case ControlPipe::Opening::kListening:
      break;
  }
  LetGoOfStandardStreams(options);
  BusSettings settings;
  settings.hold = options.hold;
  settings.grace = options.grace;
  settings.idle = options.idle;
  Bus bus(settings);
  const ControlAnswers control(table);
  BrokerCalls calls(bus, control);
  BrokerServer server(bus, calls, pipe);
  QKRef<SignalWatcher> watcher = QKAdopt(new SignalWatcher(bus));
  QKRef<qkfoundation::thread::IQKThread> signals(
      qkfoundation::thread::IQKThread::Spawn(watcher.Get(), QK_LITERAL("BrokerSignals"), 0, false));
  server.Start();
  QKLog::Info("OstrelIPCBroker listening on %s (pid %d, %d applications)", path.c_str(),
              qkfoundation::system::IQKEnvironment::Instance()->ProcessId(),
              static_cast<int>(table.Entries().size()));
  const Bus::StopReason reason = bus.Housekeep();
  QKLog::Info("Stopping: %s", reason == Bus::StopReason::kIdle ? "idle" : "signal");
  server.Stop();
  QKTerminationSignals::Wake();
  signals->JoinUntilThreadTerminates();
  QKLog::Info("OstrelIPCBroker stopped");
  return BrokerProgram::kStopped;
}

}  // namespace

int BrokerProgram::Main(int argc, char **argv) {
  qkfoundation::ncomm::NCPoolScope pool;
  try {
    // Before any thread starts, so that every thread leaves them to the
    // watcher.
    QKTerminationSignals::Block();
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    BrokerOptions options;
    std::string error;
    auto environment = [](const char *name) -> const char * {
      IQKString *value = qkfoundation::system::IQKEnvironment::Instance()->Get(
          IQKString::UTF8String(name), nullptr);
      return value ? value->UTF8String() : nullptr;
    };
    if (!BrokerOptions::Parse(arguments, environment, options, error)) {
      return Refuse(kBadUsage, error + " (see --help)");
    }
    if (options.help) {
      std::fputs(BrokerOptions::Usage(), stdout);
      return kStopped;
    }
    if (!options.logFile.empty()) {
      try {
        QKLog::SetDefault(qkfoundation::util::IQKLog::FileLog(
            IQKString::UTF8String(options.logFile.c_str()), true));
      } catch (qkfoundation::base::IQKException &e) {
        return Refuse(kBadUsage,
                      "cannot log to " + options.logFile + ": " + e.What()->UTF8String());
      }
    }
    // Per-message lines cost two writes a round trip: only when asked.
    QKLog::Default()->SetLogLevel(options.verbose ? qkfoundation::util::IQKLog::DEBUG
                                                  : qkfoundation::util::IQKLog::INFO);
    AppTable table;
    if (!options.appsFile.empty() && !AppTable::Load(options.appsFile, table, error)) {
      return Refuse(kBadUsage, error);
    }
    const std::string path = SocketPathOf(options);
    if (path.size() > static_cast<std::size_t>(qkfoundation::io::kMaxUnixSocketPath)) {
      return Refuse(kBadUsage, "the control pipe path " + path + " is longer than " +
                                   std::to_string(qkfoundation::io::kMaxUnixSocketPath) + " bytes");
    }
    for (const std::string &ignored : options.ignored) {
      QKLog::Info("Ignored argument: %s", ignored.c_str());
    }
    return Serve(options, table, path);
  } catch (qkfoundation::base::IQKException &e) {
    QKLog::Error("OstrelIPCBroker failed: %s", e.What()->UTF8String());
    return Refuse(kCannotListen, e.What()->UTF8String());
  }
}

}  // namespace broker
}  // namespace kestro
}  // namespace ostrel
