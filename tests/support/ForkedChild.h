#pragma once

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qkfoundation {
namespace testsupport {

// A forked process that runs `child(report)` and then waits to be ended; it
// is ended (and reaped) with the object. The test process has threads, so
// `child` makes async-signal-safe calls only. It tells the test how it went
// by writing one byte to `report`.
class ForkedChild {
 public:
  // The user a child can become to be another user (when the test runs as
  // root).
  static constexpr uid_t kNobody = 65534;

  template <class F>
  explicit ForkedChild(F child) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      child(fds[1]);
      ::pause();
      ::_exit(0);
    }
    ::close(fds[1]);
    if (pid_ > 0) {
      report_ = fds[0];
    } else {
      ::close(fds[0]);
    }
  }
  ~ForkedChild() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (report_ >= 0) ::close(report_);
  }
  ForkedChild(const ForkedChild &) = delete;
  ForkedChild &operator=(const ForkedChild &) = delete;

  // -1 when the fork failed.
  pid_t Pid() const { return pid_; }

  // The byte the child wrote, '?' when none came.
  char Report() {
    char byte = 0;
    return report_ >= 0 && ::read(report_, &byte, 1) == 1 ? byte : '?';
  }

 private:
  pid_t pid_ = -1;
  int report_ = -1;
};

}  // namespace testsupport
}  // namespace qkfoundation
