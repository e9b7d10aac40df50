#include "__linux__/QKProcFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace qkfoundation {
namespace posix {

int QKReadProcFile(const char *path, std::string &out, std::size_t limit) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char chunk[4096];
  int result = 0;
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) result = -1;
      break;
    }
    out.append(chunk, static_cast<std::size_t>(n));
    if (out.size() > limit) {
      errno = E2BIG;
      result = -1;
      break;
    }
  }
  int error = errno;
  close(fd);
  errno = error;
  return result;
}

}  // namespace posix
}  // namespace qkfoundation
