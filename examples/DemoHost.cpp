#include "DemoHost.h"

#include <cstdio>
#include <thread>
#include <vector>

namespace demo {

using namespace ostrel::kestro::api5;

namespace {

// The size-then-copy texts of the exported classes as a string.
template <class T>
std::string Text(const T &object, unsigned long (T::*size)() const, void (T::*copy)(char *) const) {
  std::vector<char> buffer((object.*size)());
  (object.*copy)(buffer.data());
  return std::string(buffer.data());
}

std::string Id(const EndPoint &endPoint) {
  return Text(endPoint, &EndPoint::GetIdSize, &EndPoint::GetId);
}
std::string AppId(const EndPoint &endPoint) {
  return Text(endPoint, &EndPoint::GetAppIdSize, &EndPoint::GetAppId);
}
std::string Describe(const EndPoint &endPoint) {
  return "endpoint " + Id(endPoint) + " (" + AppId(endPoint) + " " +
         Text(endPoint, &EndPoint::GetAppVersionSize, &EndPoint::GetAppVersion) + ")";
}

std::mutex g_printLock;

}  // namespace

DemoHost::DemoHost(const char *name, const char *appId, const char *appVersion)
    : m_name(name), m_appId(appId), m_appVersion(appVersion) {}

DemoHost::~DemoHost() {
  Leave();
}

void DemoHost::Print(const std::string &line) {
  std::lock_guard<std::mutex> guard(g_printLock);
  std::printf("%s: %s\n", m_name.c_str(), line.c_str());
  std::fflush(stdout);
}

template <class Done>
bool DemoHost::WaitFor(std::unique_lock<std::mutex> &lock, const char *what, Done done) {
  if (m_changed.wait_for(lock, kTimeout, done)) return true;
  lock.unlock();
  Print(std::string("gave up waiting for ") + what);
  lock.lock();
  return false;
}

bool DemoHost::Join() {
  KestroMessageErrorCode code =
      IKestroMessageDispatcher::SetConfig(m_appId.c_str(), m_appVersion.c_str());
  if (code != 0) {
    Print("SetConfig failed with code " + std::to_string(code));
    return false;
  }
  code = IKestroMessageDispatcher::GetInstance(&m_dispatcher);
  if (code != 0) {
    Print("GetInstance failed with code " + std::to_string(code));
    return false;
  }
  m_control = dynamic_cast<IKestroMessageDispatcherControl *>(m_dispatcher);
  if (!m_control) {
    Print("the dispatcher has no control interface");
    return false;
  }
  m_dispatcher->AddMessageListener(this);
  m_dispatcher->AddErrorListener(this);
  m_control->AddIsAppInstalledCallback(&DemoHost::OnInstalled, this);
  m_control->AddIsAppRunningCallback(&DemoHost::OnRunning, this);
  Print("joined as " + m_appId + " " + m_appVersion);

  // The first endpoint list tells the host its own endpoint. Endpoint lists
  // come without a callback, so the host looks now and then.
  const auto deadline = std::chrono::steady_clock::now() + kTimeout;
  while (!m_dispatcher->IsDispatcherReady()) {
    if (std::chrono::steady_clock::now() > deadline) {
      Print("no endpoint list came from the broker");
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  Print("on the bus as " + Describe(m_dispatcher->GetSelfEndPoint()));
  return true;
}

bool DemoHost::Meet(const char *appId, EndPoint &peer) {
  const auto deadline = std::chrono::steady_clock::now() + kTimeout;
  for (;;) {
    EndPoint *endPoints = nullptr;
    uint64_t count = 0;
    if (m_dispatcher->GetEndPoints(&endPoints, &count) == 0) {
      bool found = false;
      for (uint64_t i = 0; i < count && !found; ++i) {
        if (AppId(endPoints[i]) == appId) {
          peer = endPoints[i];
          found = true;
        }
      }
      if (found) {
        const std::string self = Id(m_dispatcher->GetSelfEndPoint());
        std::string list;
        for (uint64_t i = 0; i < count; ++i) {
          list += (i ? ", " : "") + Describe(endPoints[i]);
          if (Id(endPoints[i]) == self) list += " (this one)";
        }
        m_dispatcher->FreeEndPoints(endPoints);
        Print("endpoints on the bus: " + list);
        Print("meets " + AppId(peer) + " at " + Describe(peer));
        return true;
      }
      m_dispatcher->FreeEndPoints(endPoints);
    }
    if (std::chrono::steady_clock::now() > deadline) {
      Print(std::string("gave up waiting for ") + appId + " to join the bus");
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool DemoHost::Send(const EndPoint &to, const char *type, const std::string &text) {
  SuiteMessage message(type);
  message.SetSource(m_dispatcher->GetSelfEndPoint());
  message.SetDestination(to);
  message.SetPayload(text.c_str());
  const KestroMessageErrorCode code = m_dispatcher->Send(message);
  if (code != 0) {
    Print(std::string("sending ") + type + " failed with code " + std::to_string(code));
    return false;
  }
  Print(std::string("sent ") + type + " to " + Describe(to) + ": \"" + text + "\"");
  return true;
}

void DemoHost::HandleMessage(const KestroMessage *message) {
  const std::string type = Text(*message, &KestroMessage::GetTypeSize, &KestroMessage::GetType);
  const std::string from = Text(*message, &KestroMessage::GetAppIdSize, &KestroMessage::GetAppId);
  if (const auto *error = dynamic_cast<const ErrorMessage *>(message)) {
    Print("received error " + Text(*error, &ErrorMessage::GetErrorSize, &ErrorMessage::GetError) +
          ": " + Text(*error, &ErrorMessage::GetFaultSize, &ErrorMessage::GetFault));
    return;
  }
  const auto *suite = dynamic_cast<const SuiteMessage *>(message);
  if (!suite) return;
  const std::string text = Text(*suite, &SuiteMessage::GetPayloadSize, &SuiteMessage::GetPayload);
  Print("received " + type + " from " + from + ": \"" + text + "\"");
  std::lock_guard<std::mutex> guard(m_lock);
  m_received.push_back(Received{type, from, text});
  m_changed.notify_all();
}

bool DemoHost::Receive(const char *type, std::string &text) {
  std::unique_lock<std::mutex> lock(m_lock);
  auto match = m_received.end();
  const bool arrived = WaitFor(lock, type, [&] {
    for (match = m_received.begin(); match != m_received.end(); ++match) {
      if (match->type == type) return true;
    }
    return false;
  });
  if (!arrived) return false;
  text = match->text;
  m_received.erase(match);
  return true;
}

bool DemoHost::Ask(const char *question, const char *specifier) {
  const uint64_t sequenceId = m_control->GenerateSequenceId();
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_pending[sequenceId] = specifier;
  }
  Print(std::string("asks the broker ") + question + " " + specifier + " (request " +
        std::to_string(sequenceId) + ")");
  const bool installed = std::string(question) == "IsAppInstalled";
  const KestroMessageErrorCode code = installed ? m_control->IsAppInstalled(sequenceId, specifier)
                                                : m_control->IsAppRunning(sequenceId, specifier);
  if (code == 0) return true;
  Print(std::string(question) + " failed with code " + std::to_string(code));
  std::lock_guard<std::mutex> guard(m_lock);
  m_pending.erase(sequenceId);
  return false;
}

bool DemoHost::AskAbout(const char *specifier) {
  if (!Ask("IsAppInstalled", specifier) || !Ask("IsAppRunning", specifier)) return false;
  std::unique_lock<std::mutex> lock(m_lock);
  return WaitFor(lock, "the broker's answers", [this] { return m_pending.empty(); });
}

void DemoHost::OnInstalled(void *context, uint64_t sequenceId, KestroMessageErrorCode code,
                           bool installed) {
  static_cast<DemoHost *>(context)->OnAnswer(installed ? "is installed" : "is not installed",
                                             sequenceId, code);
}

void DemoHost::OnRunning(void *context, uint64_t sequenceId, KestroMessageErrorCode code,
                         bool running) {
  static_cast<DemoHost *>(context)->OnAnswer(running ? "is running" : "is not running", sequenceId,
                                             code);
}

void DemoHost::OnAnswer(const char *answer, uint64_t sequenceId, KestroMessageErrorCode code) {
  std::lock_guard<std::mutex> guard(m_lock);
  const auto question = m_pending.find(sequenceId);
  if (question == m_pending.end()) return;
  Print("received the answer to request " + std::to_string(sequenceId) + ": " + question->second +
        " " + answer + " (code " + std::to_string(code) + ")");
  m_pending.erase(question);
  m_changed.notify_all();
}

void DemoHost::Leave() {
  if (!m_dispatcher) return;
  m_dispatcher->RemoveMessageListener(this);
  m_dispatcher->RemoveErrorListener(this);
  if (m_control) {
    m_control->RemoveIsAppInstalledCallback(&DemoHost::OnInstalled, this);
    m_control->RemoveIsAppRunningCallback(&DemoHost::OnRunning, this);
  }
  IKestroMessageDispatcher::ReleaseInstance();
  m_dispatcher = nullptr;
  m_control = nullptr;
  Print("released the dispatcher");
}

}  // namespace demo
