#include "__posix__/QKOwnFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "system/PosixError.h"

namespace qkfoundation {
namespace posix {

using system::PosixError;

namespace {

// The null device under another name is as harmless: only root makes
// device files.
bool IsNullDevice(const struct stat &status) {
  struct stat null;
  return S_ISCHR(status.st_mode) && ::stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) &&
         null.st_rdev == status.st_rdev;
}

}  // namespace

int QKOpenOwnFileToAppend(const char *path, QKOwnFileFault &fault) {
  fault = QKOwnFileFault::kNone;
  // O_NONBLOCK: opening a fifo nobody reads would wait for ever; a regular
  // file does not care, and the flag is cleared below.
  const int fd = ::open(
      path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd == -1) {
    const int code = errno;
    struct stat status;
    if (code == ELOOP && ::lstat(path, &status) == 0 && S_ISLNK(status.st_mode)) {
      fault = QKOwnFileFault::kSymbolicLink;
      return -1;
    }
    if (code == ENXIO || code == EISDIR) {  // a fifo without a reader, a folder
      fault = QKOwnFileFault::kNotARegularFile;
      return -1;
    }
    PosixError::Throw(code, "open('%s') failed", path);
  }
  struct stat status;
  if (::fstat(fd, &status) == -1) {
    const int code = errno;
    ::close(fd);
    PosixError::Throw(code, "fstat('%s') failed", path);
  }
  if (IsNullDevice(status)) {
    fault = QKOwnFileFault::kNone;
  } else if (!S_ISREG(status.st_mode)) {
    fault = QKOwnFileFault::kNotARegularFile;
  } else if (status.st_uid != ::geteuid()) {
    fault = QKOwnFileFault::kOtherOwner;
  } else if (status.st_nlink != 1) {
    // Another user may link a file of ours to a name we write to.
    fault = QKOwnFileFault::kHardLinked;
  }
  if (fault != QKOwnFileFault::kNone) {
    ::close(fd);
    return -1;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
    const int code = errno;
    ::close(fd);
    PosixError::Throw(code, "fcntl('%s') failed", path);
  }
  return fd;
}

}  // namespace posix
}  // namespace qkfoundation
