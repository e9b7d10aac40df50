#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace qkfoundation {
namespace posix {

// One running process as the kernel's process table shows it.
struct QKProcessEntry {
  pid_t pid = 0;
  // The executable's path (the process's "exe" link, without the kernel's
  // " (deleted)" mark), or, when that link cannot be read (a kernel thread,
  // a process that may not be inspected), the process's name ("comm", which
  // the kernel cuts to 15 bytes).
  std::string executable;
  // True when `executable` is the path, false when it is the name.
  bool isPath = false;

  // The executable's file name: what follows the last "/" of the path, or
  // the name itself.
  std::string FileName() const;
};

// The processes whose real user id is `uid`, in ascending pid order, read
// from the process table mounted at `procRoot` (the system's is "/proc").
// A process that ends while it is read is left out. False with errno set
// when the table itself cannot be listed.
bool QKListProcesses(const char *procRoot, uid_t uid, std::vector<QKProcessEntry> &out);

// The processes of the calling process's real user, from /proc.
bool QKListUserProcesses(std::vector<QKProcessEntry> &out);

}  // namespace posix
}  // namespace qkfoundation
