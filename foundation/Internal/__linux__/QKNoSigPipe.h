#pragma once

#include <sys/types.h>

#include <cstddef>

namespace qkfoundation {
namespace posix {

// Linux has no SO_NOSIGPIPE to set on a socket once. Writes to sockets go
// through here instead (send with MSG_NOSIGNAL), so a peer that has gone
// gives EPIPE rather than the signal. The result of write: the count, or -1
// with errno set.
ssize_t QKWriteNoSigPipe(int fd, const void *buffer, std::size_t count);
// The same with further send flags.
ssize_t QKSendNoSigPipe(int fd, const void *buffer, std::size_t count, int flags);

// The option number under which the socket wrappers accept SO_NOSIGPIPE. It
// lies outside the numbers Linux uses at SOL_SOCKET; setting it does nothing,
// since every send above already suppresses the signal.
constexpr int kQKSoNoSigPipe = 0x1022;

}  // namespace posix
}  // namespace qkfoundation
