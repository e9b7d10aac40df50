#include "__linux__/QKNoSigPipe.h"

#include <sys/socket.h>

namespace qkfoundation {
namespace posix {

ssize_t QKWriteNoSigPipe(int fd, const void *buffer, std::size_t count) {
  return ::send(fd, buffer, count, MSG_NOSIGNAL);
}

}  // namespace posix
}  // namespace qkfoundation
