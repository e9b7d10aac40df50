#include "__posix__/SendWithoutWaiting.h"

#include <sys/socket.h>

#include <cerrno>

namespace ostrel {
namespace kestro {
namespace broker {

long SendWithoutWaiting(int fd, const void *bytes, std::size_t count) noexcept {
  const char *next = static_cast<const char *>(bytes);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::send(fd, next + done, count - done, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    return -1;
  }
  return static_cast<long>(done);
}

}  // namespace broker
}  // namespace kestro
}  // namespace ostrel
