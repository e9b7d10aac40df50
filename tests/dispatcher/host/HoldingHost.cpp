// A host that configures the library, obtains the dispatcher, waits until
// its listener has received a number of messages, and then returns from main
// still holding the dispatcher. Its listener answers every message with a
// send of its own, and the very last step of the process's exit waits until
// a few more messages went through: the receive thread routes and sends
// through the library after the library's own exit-time work has run.
//
//   HoldingHost <install root> <broker identifier> <update key path>
//               <update key project> <messages>
//
// Exits 0 when it got that far (and the way out did not crash), 2 when the
// messages did not come, 3 when the dispatcher could not be had, 4 when the
// routing stopped while the process exited.
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>

#include "base/IQKAutoReleasePool.h"
#include "data/IQKString.h"
#include "duskwell/BrokerSettings.h"
#include "duskwell/EndpointIdentifiers.h"
#include "kestro/IKestroMessageDispatcher.h"
#include "kestro/IKestroMessageListener.h"
#include "kestro/SuiteMessage.h"

namespace {

using ostrel::kestro::api5::IKestroMessageDispatcher;
using ostrel::kestro::api5::IKestroMessageListener;
using ostrel::kestro::api5::KestroMessage;
using ostrel::kestro::api5::SuiteMessage;

// Never destroyed: the receive thread calls it until the process is gone.
class AnsweringListener : public IKestroMessageListener {
 public:
  explicit AnsweringListener(IKestroMessageDispatcher *dispatcher) : m_dispatcher(dispatcher) {}

  void HandleMessage(const KestroMessage *) override {
    m_dispatcher->Send(m_answer);
    std::lock_guard<std::mutex> guard(m_lock);
    ++m_count;
    m_changed.notify_all();
  }
  int Count() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_count;
  }
  bool WaitFor(int count, int seconds) {
    std::unique_lock<std::mutex> guard(m_lock);
    return m_changed.wait_for(guard, std::chrono::seconds(seconds),
                              [&] { return m_count >= count; });
  }

 private:
  IKestroMessageDispatcher *m_dispatcher;
  SuiteMessage m_answer{"kestro.SuiteMessage.test.Answer"};
  std::mutex m_lock;
  std::condition_variable m_changed;
  int m_count = 0;
};

AnsweringListener *g_listener = nullptr;

// Made before every other static object of the process (library ones
// included), so destroyed after all of them.
struct LastStepOfExit {
  ~LastStepOfExit() {
    if (g_listener && !g_listener->WaitFor(g_listener->Count() + 3, 10)) ::_exit(4);
  }
} g_lastStep __attribute__((init_priority(101)));

}  // namespace

int main(int argc, char **argv) {
  if (argc != 6) return 64;
  // The main thread's pool; the process ends without draining it.
  qkfoundation::base::IQKAutoReleasePool::Create();
  qkfoundation::duskwell::BrokerSettings::SetInstallRoot(argv[1]);
  qkfoundation::duskwell::EndpointIdentifiers::SetBroker(
      qkfoundation::data::IQKString::UTF8String(argv[2]));
  qkfoundation::duskwell::BrokerSettings::SetUpdateKey(argv[3], std::atoi(argv[4]));
  if (IKestroMessageDispatcher::SetConfig("com.example.Holder", "1.0") != MESSAGE_ERROR_NONE) {
    return 3;
  }
  IKestroMessageDispatcher *dispatcher = nullptr;
  if (IKestroMessageDispatcher::GetInstance(&dispatcher) != MESSAGE_ERROR_NONE) return 3;
  g_listener = new AnsweringListener(dispatcher);
  dispatcher->AddMessageListener(g_listener);
  return g_listener->WaitFor(std::atoi(argv[5]), 10) ? 0 : 2;
}
