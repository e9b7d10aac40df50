/*
 * Lists one user's processes by walking a proc-style directory. A numeric name gives the pid, the
 * status file decides whether the real user id matches, and only then is the executable looked up,
 * by its link or else by its short name. Entries gather in a local vector, are sorted by pid and
 * reach the caller only when the whole walk succeeded.
 */
#include "__linux__/QKProcessTable.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "__linux__/QKProcFile.h"
#include "__posix__/QKUserAccount.h"

namespace qkfoundation {
namespace posix {
namespace {

// The kernel's status and comm files are a few kilobytes at most.
constexpr std::size_t kProcFileLimit = 1 << 16;

// A directory name of digits only, as the table names processes.
bool ParsePid(const char *name, pid_t &pid) {
  // The first character is checked by hand because strtol would also accept leading blanks or a
  // sign; this turns away "0" and leading zeros too.
  if (*name < '1' || *name > '9') return false;
  char *end = nullptr;
  errno = 0;
  const long value = std::strtol(name, &end, 10);
  if (errno != 0 || *end != '\0' || value <= 0 || value > 0x7FFFFFFF) return false;
  pid = static_cast<pid_t>(value);
  return true;
}

// The real user id from the "Uid:" line of a status file (real, effective,
// saved, file system).
bool RealUserId(const std::string &status, uid_t &uid) {
  static const char kUid[] = "Uid:";
  // The label counts only at the start of the text or right after a newline.
  std::size_t line = status.compare(0, sizeof kUid - 1, kUid) == 0 ? 0 : status.find("\nUid:");
  if (line == std::string::npos) return false;
  if (line != 0) ++line;
  const char *text = status.c_str() + line + sizeof kUid - 1;
  char *end = nullptr;
  errno = 0;
  const unsigned long value = std::strtoul(text, &end, 10);
  if (errno != 0 || end == text) return false;
  uid = static_cast<uid_t>(value);
  return true;
}

bool ReadEntry(const std::string &folder, pid_t pid, uid_t uid, QKProcessEntry &entry) {
  std::string status;
  uid_t owner = 0;
  // A process may exit between these reads; it is then left out and the listing goes on.
  if (QKReadProcFile((folder + "/status").c_str(), status, kProcFileLimit) != 0 ||
      !RealUserId(status, owner) || owner != uid) {
    return false;
  }
  entry.pid = pid;
  // The link cannot be read for every process, so the comm name stands in, and isPath tells
  // FileName not to cut at a slash.
  if (QKReadExecutableLink((folder + "/exe").c_str(), entry.executable) == 0) {
    entry.isPath = true;
    return true;
  }
  std::string name;
  if (QKReadProcFile((folder + "/comm").c_str(), name, kProcFileLimit) != 0) return false;
  if (!name.empty() && name.back() == '\n') name.pop_back();
  entry.executable = name;
  entry.isPath = false;
  return true;
}

}  // namespace

std::string QKProcessEntry::FileName() const {
  if (!isPath) return executable;
  const std::size_t slash = executable.rfind('/');
  return slash == std::string::npos ? executable : executable.substr(slash + 1);
}

bool QKListProcesses(const char *procRoot, uid_t uid, std::vector<QKProcessEntry> &out) {
  DIR *table = opendir(procRoot);
  if (!table) return false;
  std::vector<QKProcessEntry> found;
  int error = 0;
  for (;;) {
    // readdir returns null both at the end and on an error; only errno, cleared before each call,
    // tells them apart.
    errno = 0;
    const dirent *item = readdir(table);
    if (!item) {
      error = errno;
      break;
    }
    pid_t pid = 0;
    if (!ParsePid(item->d_name, pid)) continue;
    QKProcessEntry entry;
    if (ReadEntry(std::string(procRoot) + "/" + item->d_name, pid, uid, entry)) {
      found.push_back(std::move(entry));
    }
  }
  closedir(table);
  if (error != 0) {
    errno = error;
    return false;
  }
  std::sort(found.begin(), found.end(),
            [](const QKProcessEntry &a, const QKProcessEntry &b) { return a.pid < b.pid; });
  out.swap(found);
  return true;
}

bool QKListUserProcesses(std::vector<QKProcessEntry> &out) {
  return QKListProcesses("/proc", QKRealUserId(), out);
}

}  // namespace posix
}  // namespace qkfoundation
