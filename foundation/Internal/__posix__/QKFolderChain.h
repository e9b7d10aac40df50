#pragma once

#include <cstddef>

namespace qkfoundation {
namespace posix {

// Why a folder on the way to a file could be changed by another user.
enum class QKFolderFault {
  kNone,
  kMissing,           // it does not exist
  kNotAFolder,        // a file or anything else that is not a folder
  kSymbolicLink,      // a symbolic link (never followed)
  kOtherOwner,        // owned by neither the effective user nor root
  kWritableByOthers,  // its group or others may write to it
};

// The first folder found at fault, as the first `length` bytes of the path.
struct QKFolderCheck {
  QKFolderFault fault = QKFolderFault::kNone;
  std::size_t length = 0;
};

// Checks every folder of `path` from `root` down to the one that holds the
// last name (which is not looked at). `root` is opened as it is; being the
// system's shared folder it may be writable by others only when sticky, and
// must be owned by root or the effective user. Each folder below it is
// opened from the one above without following a link, so the folders
// checked are the ones the path names, and must be a real folder of the
// user or root that neither group nor others may write to. Such a chain
// cannot be changed by another user afterwards. A path that does not begin
// with `root` and '/', or has a "." or ".." name, throws EINVAL; failures
// other than the faults above throw the system error.
QKFolderCheck QKCheckFolderChain(const char *root, const char *path);

}  // namespace posix
}  // namespace qkfoundation
