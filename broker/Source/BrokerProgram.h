#pragma once

namespace ostrel {
namespace kestro {
namespace broker {

// The program OstrelIPCBroker: reads its options, listens on the control
// pipe and serves the bus until SIGTERM, SIGINT or the idle time ends it.
class BrokerProgram {
 public:
  // kCannotStart: the control pipe or the log file cannot be opened safely.
  enum ExitStatus { kStopped = 0, kCannotStart = 1, kBadUsage = 2 };

  static int Main(int argc, char **argv);
};

}  // namespace broker
}  // namespace kestro
}  // namespace ostrel
