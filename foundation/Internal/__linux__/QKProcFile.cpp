/*
 * Reads /proc text whose size is not known beforehand: file contents arrive in chunks up to a cap,
 * link targets through a buffer that doubles until the result fits.
 */
#include "__linux__/QKProcFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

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
    // Appends to what the caller's string already holds, which counts towards the limit too; after
    // a failure the part read so far stays there.
    out.append(chunk, static_cast<std::size_t>(n));
    if (out.size() > limit) {
      errno = E2BIG;
      result = -1;
      break;
    }
  }
  // close may overwrite errno, which the caller reads after a -1.
  int error = errno;
  close(fd);
  errno = error;
  return result;
}

int QKReadExecutableLink(const char *link, std::string &out) {
  // readlink does not terminate the text and cuts it silently: a result that
  // fills the buffer may be cut, so try again with more room.
  std::vector<char> text(4096);
  ssize_t length = 0;
  for (;;) {
    length = readlink(link, text.data(), text.size());
    if (length < 0) return -1;
    if (static_cast<std::size_t>(length) < text.size()) break;
    if (text.size() >= (1u << 20)) {
      errno = ENAMETOOLONG;
      return -1;
    }
    text.resize(text.size() * 2);
  }
  static const char kDeleted[] = " (deleted)";
  const std::size_t markLength = sizeof kDeleted - 1;
  std::size_t n = static_cast<std::size_t>(length);
  // "/usr/bin/foo (deleted)" has 22 characters and the mark 10, so the first 12 remain.
  if (n > markLength && std::memcmp(text.data() + n - markLength, kDeleted, markLength) == 0) {
    n -= markLength;
  }
  out.assign(text.data(), n);
  return 0;
}

}  // namespace posix
}  // namespace qkfoundation
