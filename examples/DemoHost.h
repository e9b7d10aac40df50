#ifndef KESTRO_EXAMPLES_DEMOHOST_H
#define KESTRO_EXAMPLES_DEMOHOST_H

#include <kestro/Kestro.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>

namespace demo {

// One application of the demo on the bus: it joins with its own app id,
// meets the other application, trades suite messages with it, asks the
// broker about it and leaves. Every step prints one line, prefixed with the
// application's short name; every wait gives up after kTimeout.
class DemoHost : public ostrel::kestro::api5::IKestroMessageListener {
 public:
  using EndPoint = ostrel::kestro::api5::EndPoint;
  static constexpr std::chrono::seconds kTimeout{30};

  DemoHost(const char *name, const char *appId, const char *appVersion);
  ~DemoHost() override;

  // Configures the library, obtains the dispatcher (the library starts the
  // broker when none answers) and waits for the first endpoint list.
  bool Join();
  // Waits until an endpoint of `appId` is on the bus and prints the
  // endpoints; `peer` receives that endpoint.
  bool Meet(const char *appId, EndPoint &peer);
  // Sends a suite message of `type` carrying `text` to `to`.
  bool Send(const EndPoint &to, const char *type, const std::string &text);
  // Waits for the next suite message of `type`; `text` receives its payload.
  bool Receive(const char *type, std::string &text);
  // Asks the broker whether `specifier` is installed and whether it runs,
  // and waits for both answers.
  bool AskAbout(const char *specifier);
  // Gives the dispatcher back.
  void Leave();

  void HandleMessage(const ostrel::kestro::api5::KestroMessage *message) override;

 private:
  struct Received {
    std::string type;
    std::string from;
    std::string text;
  };

  static void OnInstalled(void *context, uint64_t sequenceId, KestroMessageErrorCode code,
                          bool installed);
  static void OnRunning(void *context, uint64_t sequenceId, KestroMessageErrorCode code,
                        bool running);
  // One answer for the question of `sequenceId`; `answer` says what it was.
  void OnAnswer(const char *answer, uint64_t sequenceId, KestroMessageErrorCode code);
  bool Ask(const char *question, const char *specifier);
  // Waits under `lock` until `done` holds; false (with a line) after kTimeout.
  template <class Done>
  bool WaitFor(std::unique_lock<std::mutex> &lock, const char *what, Done done);
  void Print(const std::string &line);

  std::string m_name;
  std::string m_appId;
  std::string m_appVersion;
  ostrel::kestro::api5::IKestroMessageDispatcher *m_dispatcher = nullptr;
  ostrel::kestro::api5::IKestroMessageDispatcherControl *m_control = nullptr;

  std::mutex m_lock;
  std::condition_variable m_changed;
  std::deque<Received> m_received;
  // The specifiers of questions asked and not yet answered, by sequence id.
  std::map<uint64_t, std::string> m_pending;
};

}  // namespace demo

#endif  // KESTRO_EXAMPLES_DEMOHOST_H
