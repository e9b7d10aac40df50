/*
 * Both calls end in one send that adds MSG_NOSIGNAL to the caller's flags, so the descriptor must
 * be a socket.
 */
#include "__linux__/QKNoSigPipe.h"

#include <sys/socket.h>

namespace qkfoundation {
namespace posix {

ssize_t QKWriteNoSigPipe(int fd, const void *buffer, std::size_t count) {
  return QKSendNoSigPipe(fd, buffer, count, 0);
}

ssize_t QKSendNoSigPipe(int fd, const void *buffer, std::size_t count, int flags) {
  return ::send(fd, buffer, count, flags | MSG_NOSIGNAL);
}

}  // namespace posix
}  // namespace qkfoundation
