#include "__posix__/QKPathLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "system/PosixError.h"

namespace qkfoundation {
namespace posix {

using system::PosixError;

QKPathLock::QKPathLock(const char *path) : path_(::strdup(path)), fd_(-1) {
  if (!path_) PosixError::Throw("strdup", ENOMEM);
  try {
    for (;;) {
      const int fd = ::open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd == -1) {
        const int code = errno;
        if (code == ELOOP) PosixError::Throw(EACCES, "Not a lock file of this user: %s", path);
        PosixError::Throw(code, "open('%s') failed", path);
      }
      struct stat opened;
      if (::fstat(fd, &opened) == -1 || !S_ISREG(opened.st_mode) || opened.st_uid != ::geteuid()) {
        ::close(fd);
        PosixError::Throw(EACCES, "Not a lock file of this user: %s", path);
      }
      int locked;
      do {
        locked = ::flock(fd, LOCK_EX);
      } while (locked == -1 && errno == EINTR);
      if (locked == -1) {
        const int code = errno;
        ::close(fd);
        PosixError::Throw(code, "flock('%s') failed", path);
      }
      struct stat named;
      if (::lstat(path, &named) == 0 && named.st_dev == opened.st_dev &&
          named.st_ino == opened.st_ino) {
        fd_ = fd;
        return;
      }
      // The holder before us removed the file: lock the one that is there now.
      ::close(fd);
    }
  } catch (...) {
    std::free(path_);
    throw;
  }
}

QKPathLock::~QKPathLock() {
  ::unlink(path_);
  ::close(fd_);
  std::free(path_);
}

}  // namespace posix
}  // namespace qkfoundation
