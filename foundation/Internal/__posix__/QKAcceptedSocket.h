#pragma once

namespace qkfoundation {
namespace posix {

// What a server checks and sets on a connection that it accepted on a local
// socket.

// True when the process at the other end runs under this process's
// effective user id; false when it does not or when the system cannot tell.
bool QKPeerIsOwnUser(int fd) noexcept;

// Bounds every blocked send on `fd` to `seconds` (0: no bound) and leaves
// receives unbounded. Throws the system error.
void QKSetSendTimeout(int fd, double seconds);

// Bounds every blocked receive on `fd` to `seconds` (0: no bound); sends
// keep their own bound. Throws the system error.
void QKSetReceiveTimeout(int fd, double seconds);

}  // namespace posix
}  // namespace qkfoundation
