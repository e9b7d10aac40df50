#include "__posix__/QKTerminationSignals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "system/PosixError.h"

namespace qkfoundation {
namespace posix {

namespace {

sigset_t Signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGUSR1);
  return set;
}

}  // namespace

void QKTerminationSignals::Block() {
  const sigset_t set = Signals();
  const int code = ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
  if (code != 0) system::PosixError::Throw("pthread_sigmask", code);
}

QKTerminationSignals::Caught QKTerminationSignals::Wait() {
  const sigset_t set = Signals();
  int signal = 0;
  const int code = ::sigwait(&set, &signal);
  if (code != 0) system::PosixError::Throw("sigwait", code);
  switch (signal) {
    case SIGTERM:
      return {true, "SIGTERM"};
    case SIGINT:
      return {true, "SIGINT"};
    default:
      return {false, "SIGUSR1"};
  }
}

void QKTerminationSignals::Wake() {
  if (::kill(::getpid(), SIGUSR1) == -1) system::PosixError::Throw("kill");
}

}  // namespace posix
}  // namespace qkfoundation
