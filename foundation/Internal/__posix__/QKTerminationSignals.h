#pragma once

namespace qkfoundation {
namespace posix {

// SIGTERM and SIGINT taken by one thread that waits for them, instead of
// handlers that interrupt whatever runs. SIGUSR1 is waited for too: it is
// how the process wakes that thread itself (Wake).
class QKTerminationSignals {
 public:
  // Blocks the three signals in the calling thread and so in every thread
  // it starts afterwards; call it before the first thread is started.
  static void Block();
  // What Wait took.
  struct Caught {
    bool terminate;    // SIGTERM or SIGINT; false for a Wake
    const char *name;  // "SIGTERM", "SIGINT" or "SIGUSR1"
  };
  // Waits until one of them is pending and takes it.
  static Caught Wait();
  // Sends SIGUSR1 to the process, which ends a Wait.
  static void Wake();
};

}  // namespace posix
}  // namespace qkfoundation
