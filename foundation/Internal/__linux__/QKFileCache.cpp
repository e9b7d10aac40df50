#include "__linux__/QKFileCache.h"

#include <fcntl.h>

#include <cerrno>

namespace qkfoundation {
namespace posix {

int QKDropFileCache(int fd) {
  // posix_fadvise reports its error as the result, not in errno.
  int code = ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  if (code == 0) return 0;
  errno = code;
  return -1;
}

}  // namespace posix
}  // namespace qkfoundation
