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
#include "__posix__/Posix.h"
#include "__posix__/QKOwnFile.h"
#include "__posix__/QKTerminationSignals.h"
#include "__posix__/UnixSocketAddress.h"
#include "base/IQKException.h"
#include "data/IQKString.h"
#include "data/QKStringLiteral.h"
#include "duskwell/EndpointIdentifiers.h"
#include "io/IQKChannel.h"
#include "ncomm/NCPoolScope.h"
#include "system/IQKEnvironment.h"
#include "thread/IQKRunnable.h"
#include "thread/IQKThread.h"
#include "util/IQKLog.h"
#include "util/QKLog.h"
#include "util/StdStreamLog.h"

namespace ostrel {
namespace kestro {
namespace broker {

using qkfoundation::IQKType;
using qkfoundation::base::QKAdopt;
using qkfoundation::base::QKRef;
using qkfoundation::data::IQKString;
using qkfoundation::io::IQKChannel;
using qkfoundation::posix::QKOwnFileFault;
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
// joins the log file when there is one (by its descriptor: the path could
// name another file by now), so that nobody reading a host's output waits
// for the broker as well.
void LetGoOfStandardStreams(IQKChannel *logFile) {
  qkfoundation::system::IQKEnvironment *environment =
      qkfoundation::system::IQKEnvironment::Instance();
  IQKString *nowhere = environment->NullDevice();
  environment->RedirectStdInput(nowhere, QK_LITERAL("r"));
  environment->RedirectStdOutput(nowhere, QK_LITERAL("w"));
  if (logFile) {
    std::fflush(stderr);
    qkfoundation::posix::Posix::Dup2(logFile->OSHandle(), 2);
  }
}

const char *LogFault(QKOwnFileFault fault) {
  switch (fault) {
    case QKOwnFileFault::kSymbolicLink:
      return "it is a symbolic link";
    case QKOwnFileFault::kNotARegularFile:
      return "it is not a regular file";
    case QKOwnFileFault::kOtherOwner:
      return "it belongs to another user";
    case QKOwnFileFault::kHardLinked:
      return "it has other names (hard links)";
    case QKOwnFileFault::kNone:
      break;
  }
  return "it cannot be trusted";
}

// The log file, appended to: never reached through a symbolic link of its
// own name, a regular file of this user only (or the null device), made
// with mode 0600; an empty one first gets the UTF-8 byte-order mark, as
// every file log of the foundation does. Null with `error` set when it is
// refused or cannot be opened.
IQKChannel *OpenLogFile(const std::string &path, std::string &error) {
  try {
    QKOwnFileFault fault = QKOwnFileFault::kNone;
    const int fd = qkfoundation::posix::QKOpenOwnFileToAppend(path.c_str(), fault);
    if (fd < 0) {
      error = "cannot log to " + path + ": " + LogFault(fault);
      return nullptr;
    }
    IQKChannel *channel = IQKChannel::Wrap(fd, false);
    if (qkfoundation::posix::Posix::Fstat(fd).st_size == 0) {
      static const unsigned char kByteOrderMark[] = {0xEF, 0xBB, 0xBF};
      channel->WriteFully(kByteOrderMark, sizeof kByteOrderMark);
    }
    return channel;
  } catch (qkfoundation::base::IQKException &e) {
    error = "cannot log to " + path + ": " + e.What()->UTF8String();
    return nullptr;
  }
}

int Serve(const BrokerOptions &options, IQKChannel *logFile, const AppTable &table,
          const std::string &path) {
  ControlPipe pipe(path);
  std::string message;
  switch (pipe.Open(message)) {
    case ControlPipe::Opening::kAnswering:
      QKLog::Info("Not started: %s", message.c_str());
      return BrokerProgram::kStopped;
    case ControlPipe::Opening::kRefused:
      // Standard error gets the one line below; a log file keeps it too.
      if (logFile) QKLog::Error("Not started: %s", message.c_str());
      return Refuse(BrokerProgram::kCannotStart, message);
    case ControlPipe::Opening::kListening:
      break;
  }
  LetGoOfStandardStreams(logFile);
  BusSettings settings;
  settings.hold = options.hold;
  settings.grace = options.grace;
  settings.idle = options.idle;
  Bus bus(settings);
  const ControlAnswers control(table);
  BrokerCalls calls(bus, control);
  BrokerServer server(bus, calls, pipe, options.requestTimeout);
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
  IQKChannel *logFile = nullptr;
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
      logFile = OpenLogFile(options.logFile, error);
      if (!logFile) return Refuse(kCannotStart, error);
      QKLog::SetDefault(IQKType::AutoRelease(new qkfoundation::util::StdStreamLog(logFile)));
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
    return Serve(options, logFile, table, path);
  } catch (qkfoundation::base::IQKException &e) {
    if (logFile) QKLog::Error("OstrelIPCBroker failed: %s", e.What()->UTF8String());
    return Refuse(kCannotStart, e.What()->UTF8String());
  }
}

}  // namespace broker
}  // namespace kestro
}  // namespace ostrel
