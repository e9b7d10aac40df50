// The far host of roundtrip_bench: it joins the bus on the private broker
// identifier and install root it is given, says "ready <endpoint id>" on its
// standard output, and its listener sends every suite message it gets back
// to the message's source, with the same type and payload, from the receive
// thread that called it. It leaves when its standard input ends.
//   roundtrip_echo_host --broker-id ID --install-root DIR --app-id ID
#include <kestro/Kestro.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

#include "Eventually.h"
#include "HostArguments.h"
#include "TextOf.h"

namespace {

using namespace ostrel::kestro::api5;

class Echo : public IKestroMessageListener {
 public:
  explicit Echo(IKestroMessageDispatcher &dispatcher) : m_dispatcher(dispatcher) {}

  void HandleMessage(const KestroMessage *message) override {
    const auto *suite = dynamic_cast<const SuiteMessage *>(message);
    if (!suite) return;
    SuiteMessage back(*suite);
    back.SetDestination(suite->GetSource());
    back.SetSource(m_dispatcher.GetSelfEndPoint());
    if (m_dispatcher.Send(back) != 0) std::fprintf(stderr, "roundtrip_echo_host: Send failed\n");
  }

 private:
  IKestroMessageDispatcher &m_dispatcher;
};

}  // namespace

int main(int argc, char **argv) {
  qkfoundation::testsupport::HostArguments arguments;
  if (!qkfoundation::testsupport::JoinPrivateBrokerFromArguments(argc, argv, arguments)) return 2;
  const std::string &appId = arguments.appId;
  IKestroMessageDispatcher *dispatcher = nullptr;
  if (IKestroMessageDispatcher::SetConfig(appId.c_str(), "1.0") != 0 ||
      IKestroMessageDispatcher::GetInstance(&dispatcher) != 0) {
    std::printf("failed\n");
    return 1;
  }
  Echo echo(*dispatcher);
  dispatcher->AddMessageListener(&echo);
  if (!qkfoundation::testsupport::Eventually([&] { return dispatcher->IsDispatcherReady(); },
                                             std::chrono::seconds(60))) {
    std::printf("failed not ready\n");
    return 1;
  }
  const EndPoint self = dispatcher->GetSelfEndPoint();
  std::printf(
      "ready %s\n",
      qkfoundation::testsupport::TextOf(self, &EndPoint::GetIdSize, &EndPoint::GetId).c_str());
  std::fflush(stdout);
  std::string line;
  while (std::getline(std::cin, line) && line != "quit") {
  }
  dispatcher->RemoveMessageListener(&echo);
  IKestroMessageDispatcher::ReleaseInstance();
  return 0;
}
