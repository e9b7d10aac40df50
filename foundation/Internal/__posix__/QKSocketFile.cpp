#include "__posix__/QKSocketFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "system/PosixError.h"

namespace qkfoundation {
namespace posix {

QKSocketFileKind QKInspectSocketFile(const char *path) {
  struct stat status;
  if (::lstat(path, &status) == -1) {
    const int code = errno;
    if (code == ENOENT) return QKSocketFileKind::kMissing;
    system::PosixError::Throw(code, "lstat('%s') failed", path);
  }
  if (!S_ISSOCK(status.st_mode)) return QKSocketFileKind::kNotASocket;
  return status.st_uid == ::geteuid() ? QKSocketFileKind::kOwnSocket
                                      : QKSocketFileKind::kForeignSocket;
}

}  // namespace posix
}  // namespace qkfoundation
