#pragma once

namespace qkfoundation {
namespace posix {

// Why a file was not opened as one of the user's own.
enum class QKOwnFileFault {
  kNone,
  kSymbolicLink,     // the last name is a symbolic link (never followed)
  kNotARegularFile,  // a folder, a fifo, a device, a socket...
  kOtherOwner,       // a regular file of another user
  kHardLinked,       // a file of the user that has other names as well
};

// Opens `path` to append to it, as a file only the effective user may
// change: made with mode 0600 when missing; a symbolic link in the last
// name is not followed; a fifo without a reader is not waited on. Returns
// the descriptor (close-on-exec, blocking), or -1 with `fault` set when the
// path is not a regular file of the user with that one name; it is then
// left as it is. The null device is taken as well: writing there changes
// nothing. Other failures throw the system error.
int QKOpenOwnFileToAppend(const char *path, QKOwnFileFault &fault);

}  // namespace posix
}  // namespace qkfoundation
