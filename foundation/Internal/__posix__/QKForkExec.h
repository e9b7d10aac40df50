#pragma once

#include <sys/types.h>

namespace qkfoundation {
namespace posix {

// The exit status of a child that could not run its program.
constexpr int kQKExecFailedStatus = 71;

// Forks a child that runs `path` with `argv` (null-terminated, argv[0]
// included) and the inherited environment, with no descriptor above 2, no
// signal blocked and no shell or search path involved. With `detach` the child forks once more
// and exits at once, so the program runs in a grandchild that nobody waits
// for. Everything the child uses is prepared by the caller: after the fork
// it calls only async-signal-safe functions. Returns the child's id; a
// failed fork throws the system error naming "fork".
pid_t QKForkExec(const char *path, char *const argv[], bool detach);

// Waits for the child `pid`, again after EINTR. True with its wait status,
// false with errno set when the wait fails.
bool QKWaitChild(pid_t pid, int &status) noexcept;

// What a wait status tells: the program's exit code, 128 plus the number of
// the signal that ended it, or else the status itself.
int QKExitStatus(int status) noexcept;

}  // namespace posix
}  // namespace qkfoundation
