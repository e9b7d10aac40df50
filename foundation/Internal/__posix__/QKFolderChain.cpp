/*
 * Checks that the folders from a root down to the one holding the path's last component cannot be
 * tampered with by other users. The walk opens each folder relative to the descriptor of the one
 * just judged and stops at the first fault, which it returns with the length of the path up to
 * that folder. What follows the last slash is not examined. Unexpected system errors and malformed
 * paths throw instead.
 */
#include "__posix__/QKFolderChain.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "system/PosixError.h"

namespace qkfoundation {
namespace posix {

using system::PosixError;

namespace {

// A folder is only looked at and walked through, never read: O_PATH needs
// no permission on the folder itself.
#ifdef O_PATH
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// Owns one descriptor, so that each return or throw during the walk closes it.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor &) = delete;
  Descriptor &operator=(const Descriptor &) = delete;
  int Get() const { return fd_; }
  void Reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

QKFolderFault Judge(const struct stat &status, bool sharedRoot) {
  if (!S_ISDIR(status.st_mode)) return QKFolderFault::kNotAFolder;
  // Root is accepted as an owner beside the effective user.
  if (status.st_uid != ::geteuid() && status.st_uid != 0) return QKFolderFault::kOtherOwner;
  const bool othersWrite = (status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  // In a sticky folder nobody removes or renames what another user owns.
  if (othersWrite && !(sharedRoot && (status.st_mode & S_ISVTX))) {
    return QKFolderFault::kWritableByOthers;
  }
  return QKFolderFault::kNone;
}

struct stat StatOf(int fd, const std::string &shown) {
  struct stat status;
  if (::fstat(fd, &status) == -1) PosixError::Throw(errno, "fstat('%s') failed", shown.c_str());
  return status;
}

}  // namespace

QKFolderCheck QKCheckFolderChain(const char *root, const char *path) {
  const std::size_t rootLength = std::strlen(root);
  // The slash test keeps root "/run" from matching "/running/x"; the prefix match before it
  // guarantees that the index lies within the path.
  if (std::strncmp(path, root, rootLength) != 0 || path[rootLength] != '/') {
    PosixError::Throw(EINVAL, "'%s' is not below '%s'", path, root);
  }
  Descriptor folder(::open(root, kFolderFlags));
  if (folder.Get() == -1) {
    const int code = errno;
    if (code == ENOENT) return {QKFolderFault::kMissing, rootLength};
    if (code == ENOTDIR) return {QKFolderFault::kNotAFolder, rootLength};
    PosixError::Throw(code, "open('%s') failed", root);
  }
  QKFolderFault fault = Judge(StatOf(folder.Get(), root), true);
  if (fault != QKFolderFault::kNone) return {fault, rootLength};
  // With root "/run" and path "/run/app/x", start is 5 and the slash is at 8, so name is "app",
  // shown is "/run/app" and end is 8. The next search finds no slash and ends the walk.
  for (std::size_t start = rootLength + 1;;) {
    const char *slash = std::strchr(path + start, '/');
    if (!slash) return {};
    const std::size_t end = static_cast<std::size_t>(slash - path);
    const std::string name(path + start, end - start);
    const std::string shown(path, end);
    start = end + 1;
    // Doubled slashes give empty names, which name no folder.
    if (name.empty()) continue;
    if (name == "." || name == "..") {
      PosixError::Throw(EINVAL, "'%s' names a folder by '%s'", path, name.c_str());
    }
    // O_NOFOLLOW refuses a symbolic link at this step; the root was opened without it and may be
    // one.
    const int next = ::openat(folder.Get(), name.c_str(), kFolderFlags | O_NOFOLLOW);
    if (next == -1) {
      const int code = errno;
      if (code == ENOENT) return {QKFolderFault::kMissing, end};
      if (code != ENOTDIR && code != ELOOP) {
        PosixError::Throw(code, "openat('%s') failed", shown.c_str());
      }
      struct stat status;
      // The failed open does not tell a link from a plain file, so the entry itself is looked at;
      // if that fails too, it is reported as not a folder.
      const bool link = ::fstatat(folder.Get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                        S_ISLNK(status.st_mode);
      return {link ? QKFolderFault::kSymbolicLink : QKFolderFault::kNotAFolder, end};
    }
    // The parent is closed only now, since openat and fstatat above needed it.
    folder.Reset(next);
    fault = Judge(StatOf(folder.Get(), shown), false);
    if (fault != QKFolderFault::kNone) return {fault, end};
  }
}

}  // namespace posix
}  // namespace qkfoundation
