// A host for the end-to-end tests: it joins the bus on the test's private
// broker identifier and install root, then runs the commands the test writes
// to its standard input, one per line, and reports on its standard output,
// one line per thing done or received. Once on the bus it says
// "ready <id> <app id> <version>"; then:
//
//   wait-peer <app id>        -> peer <id> <app id> <version>   (once on the bus)
//   wait-gone <id>            -> gone <id>                      (once off the bus)
//   refresh-until-peer <app id> -> peer <id> <app id> <version> (in a list the broker
//                                sent in answer to RefreshEndPoints, asked again until then)
//   send <id> <size>          -> sent <code>        a suite message of PayloadPattern(size)
//   installed|running|path|pid <specifier>, launch <specifier> <command line>,
//   specifiers                -> request <kind> <sequence id> <code>
//                                answer <kind> <sequence id> <code> <value...>
//   quit (or end of input)    -> released                       and the host exits 0
//
// Received: "suite <type> from=<app id> size=<n> intact=<yes|no>" and
// "error <error> <fault>". A wait that gives up says "timeout <command>".
//   e2e_host --broker-id ID --install-root DIR --app-id ID
#include <kestro/Kestro.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Eventually.h"
#include "HostArguments.h"
#include "PayloadPattern.h"
#include "TextOf.h"

namespace {

using namespace ostrel::kestro::api5;
using qkfoundation::testsupport::Eventually;
using qkfoundation::testsupport::TextOf;

// Endpoint lists arrive without a callback: the host looks again until then.
constexpr std::chrono::seconds kWaitLimit{120};

std::mutex g_outputLock;

void Report(const std::string &line) {
  std::lock_guard<std::mutex> guard(g_outputLock);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::string Describe(const EndPoint &endPoint) {
  return TextOf(endPoint, &EndPoint::GetIdSize, &EndPoint::GetId) + " " +
         TextOf(endPoint, &EndPoint::GetAppIdSize, &EndPoint::GetAppId) + " " +
         TextOf(endPoint, &EndPoint::GetAppVersionSize, &EndPoint::GetAppVersion);
}

// Newlines would split a report in two.
std::string OneLine(std::string text) {
  for (char &c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

class Host : public IKestroMessageListener {
 public:
  bool Join(const std::string &appId) {
    KestroMessageErrorCode code = IKestroMessageDispatcher::SetConfig(appId.c_str(), "1.0");
    if (code == 0) code = IKestroMessageDispatcher::GetInstance(&m_dispatcher);
    if (code != 0) {
      Report("failed " + std::to_string(code));
      return false;
    }
    m_control = dynamic_cast<IKestroMessageDispatcherControl *>(m_dispatcher);
    if (!m_control) {
      Report("failed no control interface");
      return false;
    }
    m_dispatcher->AddMessageListener(this);
    m_dispatcher->AddErrorListener(this);
    m_control->AddIsAppInstalledCallback(&Host::OnInstalled, this);
    m_control->AddIsAppRunningCallback(&Host::OnRunning, this);
    m_control->AddLaunchAppCallback(&Host::OnLaunched, this);
    m_control->AddGetSpecifiersCallback(&Host::OnSpecifiers, this);
    m_control->AddGetAppPathCallback(&Host::OnPath, this);
    m_control->AddGetProcessIdCallback(&Host::OnProcessId, this);
    m_dispatcher->AddRefreshEndPointsCallback(&Host::OnRefreshed, this);
    if (!Eventually([this] { return m_dispatcher->IsDispatcherReady(); }, kWaitLimit)) {
      Report("timeout ready");
      return false;
    }
    Report("ready " + Describe(m_dispatcher->GetSelfEndPoint()));
    return true;
  }

  void Release() {
    if (!m_dispatcher) return;
    IKestroMessageDispatcher::ReleaseInstance();
    m_dispatcher = nullptr;
    m_control = nullptr;
    Report("released");
  }

  // Runs one command; false for "quit".
  bool Run(const std::string &line) {
    std::istringstream words(line);
    std::string command;
    std::string argument;
    words >> command >> argument;
    if (command == "quit") return false;
    if (command == "wait-peer") {
      EndPoint peer;
      if (Eventually(
              [&] { return Find([&](const EndPoint &e) { return AppId(e) == argument; }, peer); },
              kWaitLimit)) {
        Report("peer " + Describe(peer));
      } else {
        Report("timeout wait-peer");
      }
    } else if (command == "wait-gone") {
      EndPoint ignored;
      if (Eventually(
              [&] { return !Find([&](const EndPoint &e) { return Id(e) == argument; }, ignored); },
              kWaitLimit)) {
        Report("gone " + argument);
      } else {
        Report("timeout wait-gone");
      }
    } else if (command == "refresh-until-peer") {
      EndPoint peer;
      if (RefreshUntil(argument, peer)) {
        Report("peer " + Describe(peer));
      } else {
        Report("timeout refresh-until-peer");
      }
    } else if (command == "send") {
      std::size_t size = 0;
      words >> size;
      Send(argument, size);
    } else if (command == "launch") {
      std::string commandLine;
      words >> commandLine;
      Request("launch", [&](uint64_t id) {
        return m_control->LaunchApp(id, argument.c_str(), false, commandLine.c_str());
      });
    } else if (command == "installed") {
      Request("installed",
              [&](uint64_t id) { return m_control->IsAppInstalled(id, argument.c_str()); });
    } else if (command == "running") {
      Request("running",
              [&](uint64_t id) { return m_control->IsAppRunning(id, argument.c_str()); });
    } else if (command == "path") {
      Request("path", [&](uint64_t id) { return m_control->GetAppPath(id, argument.c_str()); });
    } else if (command == "pid") {
      Request("pid", [&](uint64_t id) { return m_control->GetProcessId(id, argument.c_str()); });
    } else if (command == "specifiers") {
      Request("specifiers", [&](uint64_t id) { return m_control->GetSpecifiers(id); });
    } else {
      Report("unknown " + command);
    }
    return true;
  }

  void HandleMessage(const KestroMessage *message) override {
    if (const auto *error = dynamic_cast<const ErrorMessage *>(message)) {
      Report("error " + TextOf(*error, &ErrorMessage::GetErrorSize, &ErrorMessage::GetError) + " " +
             OneLine(TextOf(*error, &ErrorMessage::GetFaultSize, &ErrorMessage::GetFault)));
      return;
    }
    const auto *suite = dynamic_cast<const SuiteMessage *>(message);
    if (!suite) return;
    std::vector<char> payload(suite->GetPayloadSize());
    suite->GetPayload(payload.data());
    const std::size_t size = payload.size() - 1;
    const bool intact =
        std::string(payload.data(), size) == qkfoundation::testsupport::PayloadPattern(size);
    Report("suite " + TextOf(*message, &KestroMessage::GetTypeSize, &KestroMessage::GetType) +
           " from=" + TextOf(*message, &KestroMessage::GetAppIdSize, &KestroMessage::GetAppId) +
           " size=" + std::to_string(size) + " intact=" + (intact ? "yes" : "no"));
  }

 private:
  static std::string Id(const EndPoint &e) {
    return TextOf(e, &EndPoint::GetIdSize, &EndPoint::GetId);
  }
  static std::string AppId(const EndPoint &e) {
    return TextOf(e, &EndPoint::GetAppIdSize, &EndPoint::GetAppId);
  }

  // The first endpoint of the list for which `match` holds.
  bool Find(const std::function<bool(const EndPoint &)> &match, EndPoint &found) const {
    EndPoint *endPoints = nullptr;
    uint64_t count = 0;
    if (m_dispatcher->GetEndPoints(&endPoints, &count) != 0) return false;
    bool any = false;
    for (uint64_t i = 0; i < count && !any; ++i) {
      if (match(endPoints[i])) {
        found = endPoints[i];
        any = true;
      }
    }
    m_dispatcher->FreeEndPoints(endPoints);
    return any;
  }

  // Asks for the endpoint list until an answer names `appId`. A refresh
  // whose send failed is no longer pending and is asked again.
  bool RefreshUntil(const std::string &appId, EndPoint &peer) {
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    while (std::chrono::steady_clock::now() < deadline) {
      const int before = m_refreshes.load();
      m_dispatcher->RefreshEndPoints();
      const bool answered = Eventually(
          [&] { return m_refreshes.load() != before || !m_dispatcher->IsRefreshPending(); },
          std::chrono::seconds(10));
      if (answered && m_refreshes.load() != before &&
          Find([&](const EndPoint &e) { return AppId(e) == appId; }, peer)) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  void Send(const std::string &destination, std::size_t size) {
    SuiteMessage message("kestro.SuiteMessage.e2e.Payload");
    message.SetSource(m_dispatcher->GetSelfEndPoint());
    EndPoint to;
    if (!Find([&](const EndPoint &e) { return Id(e) == destination; }, to)) {
      to.SetId(destination.c_str());  // a host that is gone keeps only its id
    }
    message.SetDestination(to);
    const std::string payload = qkfoundation::testsupport::PayloadPattern(size);
    message.SetPayload(payload.data(), payload.size());
    Report("sent " + std::to_string(m_dispatcher->Send(message)));
  }

  void Request(const char *kind, const std::function<KestroMessageErrorCode(uint64_t)> &send) {
    const uint64_t id = m_control->GenerateSequenceId();
    // The answer may come before the request's own report: the test reads
    // them by their sequence id.
    const KestroMessageErrorCode code = send(id);
    Report(std::string("request ") + kind + " " + std::to_string(id) + " " + std::to_string(code));
  }

  static void Answer(const char *kind, uint64_t id, KestroMessageErrorCode code,
                     const std::string &value) {
    Report(std::string("answer ") + kind + " " + std::to_string(id) + " " + std::to_string(code) +
           (value.empty() ? "" : " " + value));
  }
  static void OnInstalled(void *, uint64_t id, KestroMessageErrorCode code, bool installed) {
    Answer("installed", id, code, installed ? "true" : "false");
  }
  static void OnRunning(void *, uint64_t id, KestroMessageErrorCode code, bool running) {
    Answer("running", id, code, running ? "true" : "false");
  }
  static void OnRefreshed(void *context) { ++static_cast<Host *>(context)->m_refreshes; }
  static void OnLaunched(void *, uint64_t id, KestroMessageErrorCode code) {
    Answer("launch", id, code, "");
  }
  static void OnPath(void *, uint64_t id, KestroMessageErrorCode code, const char *path) {
    Answer("path", id, code, path ? path : "(null)");
  }
  static void OnProcessId(void *, uint64_t id, KestroMessageErrorCode code, int32_t pid) {
    Answer("pid", id, code, std::to_string(pid));
  }
  static void OnSpecifiers(void *, uint64_t id, KestroMessageErrorCode code,
                           const char **specifiers, uint64_t count) {
    std::string value = std::to_string(count);
    for (uint64_t i = 0; i < count; ++i) value += std::string(" ") + specifiers[i];
    Answer("specifiers", id, code, value);
  }

  IKestroMessageDispatcher *m_dispatcher = nullptr;
  IKestroMessageDispatcherControl *m_control = nullptr;
  std::atomic<int> m_refreshes{0};
};

}  // namespace

int main(int argc, char **argv) {
  qkfoundation::testsupport::HostArguments arguments;
  if (!qkfoundation::testsupport::JoinPrivateBrokerFromArguments(argc, argv, arguments)) return 2;
  const std::string &appId = arguments.appId;

  Host host;
  if (!host.Join(appId)) return 1;
  std::string line;
  while (std::getline(std::cin, line) && host.Run(line)) {
  }
  host.Release();
  return 0;
}
