#include "__linux__/QKReadableWait.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>

#include "system/PosixError.h"

namespace qkfoundation {
namespace posix {

namespace {

using Clock = std::chrono::steady_clock;

// poll's time-out in whole milliseconds, rounded up so that a wait never
// ends before its time; at most a day per call.
int Milliseconds(double seconds) {
  if (!(seconds > 0)) return 0;
  const double ms = std::ceil(seconds * 1000.0);
  return ms > 86400000.0 ? 86400000 : static_cast<int>(ms);
}

}  // namespace

QKReadableWait::QKReadableWait() : event_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (event_ == -1) system::PosixError::Throw("eventfd");
}

QKReadableWait::~QKReadableWait() {
  ::close(event_);
}

QKReadableWait::Outcome QKReadableWait::Wait(int fd, double seconds) {
  const Clock::time_point end =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(
                         std::chrono::duration<double>(seconds > 0 ? seconds : 0));
  for (;;) {
    pollfd fds[2] = {{event_, POLLIN, 0}, {fd, POLLIN, 0}};
    const double left = std::chrono::duration<double>(end - Clock::now()).count();
    const int n = ::poll(fds, 2, Milliseconds(left));
    if (n == -1) {
      if (errno == EINTR) continue;
      system::PosixError::Throw("poll");
    }
    if (fds[0].revents & POLLIN) {
      uint64_t count = 0;
      // Non-blocking: a concurrent Wait may have used the Wake up already.
      if (::read(event_, &count, sizeof count) == static_cast<ssize_t>(sizeof count)) {
        return kWoken;
      }
    }
    if (fds[1].revents != 0) return kReadable;
    if (n == 0 && Clock::now() >= end) return kTimedOut;
  }
}

void QKReadableWait::Wake() noexcept {
  const uint64_t one = 1;
  // Only a counter at its maximum refuses, and it is read back to 0 by every
  // Wait that sees it.
  (void)!::write(event_, &one, sizeof one);
}

}  // namespace posix
}  // namespace qkfoundation
