#pragma once

namespace qkfoundation {
namespace posix {

// What stands at the path where a server means to bind its local socket.
enum class QKSocketFileKind {
  kMissing,        // nothing
  kOwnSocket,      // a socket of the effective user
  kForeignSocket,  // a socket of another user
  kNotASocket,     // anything else: a file, a folder, a symbolic link (not followed)
};

// Looks at `path` without following a symbolic link; failures other than a
// missing path throw the system error.
QKSocketFileKind QKInspectSocketFile(const char *path);

}  // namespace posix
}  // namespace qkfoundation
