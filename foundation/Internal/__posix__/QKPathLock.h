#pragma once

namespace qkfoundation {
namespace posix {

// An exclusive advisory lock (flock) on a lock file, for processes that
// must not run one section at the same time. The file is made with mode
// 0600 when missing, opened without following a symbolic link, and must be
// a regular file of the effective user. Release removes it while the lock
// is still held; Acquire checks, once it holds the lock, that the path
// still names the file it locked, so a file removed meanwhile never counts.
class QKPathLock {
 public:
  // Blocks until the lock is held. A path that is not a regular file of
  // this user throws QKAccessDenied "Not a lock file of this user: %s";
  // other failures throw the system error.
  explicit QKPathLock(const char *path);
  // Removes the file and releases the lock; never throws.
  ~QKPathLock();
  QKPathLock(const QKPathLock &) = delete;
  QKPathLock &operator=(const QKPathLock &) = delete;

 private:
  char *path_;
  int fd_;
};

}  // namespace posix
}  // namespace qkfoundation
