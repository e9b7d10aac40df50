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

}  // namespace posix
}  // namespace qkfoundation
