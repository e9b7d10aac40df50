#include "__posix__/QKForkExec.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "__linux__/QKCloseDescriptors.h"
#include "__posix__/Posix.h"

namespace qkfoundation {
namespace posix {
namespace {

// The child's side. No allocation, lock, log or exit handler: the other
// threads of the parent may have held any of them at the fork.
[[noreturn]] void RunChild(const char *path, char *const argv[], bool detach,
                           int descriptorLimit) noexcept {
  if (detach) {
    // _Fork: fork's at-fork handlers are not safe in this child.
    const pid_t grandchild = _Fork();
    if (grandchild != 0) _Exit(grandchild > 0 ? 0 : kQKExecFailedStatus);
  }
  QKCloseDescriptorsFrom(3, descriptorLimit);
  // The mask survives execv: a program started from a thread that blocks
  // signals (a server that takes SIGTERM in one thread) could not be ended.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execv(path, argv);
  _Exit(kQKExecFailedStatus);
}

}  // namespace

pid_t QKForkExec(const char *path, char *const argv[], bool detach) {
  const int descriptorLimit = QKDescriptorLimit();
  const pid_t pid = Posix::Fork();
  if (pid == 0) RunChild(path, argv, detach, descriptorLimit);
  return pid;
}

bool QKWaitChild(pid_t pid, int &status) noexcept {
  for (;;) {
    if (waitpid(pid, &status, 0) == pid) return true;
    if (errno != EINTR) return false;
  }
}

int QKExitStatus(int status) noexcept {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return status;
}

}  // namespace posix
}  // namespace qkfoundation
