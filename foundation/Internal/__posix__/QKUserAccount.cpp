#include "__posix__/QKUserAccount.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

namespace qkfoundation {
namespace posix {
namespace {

// Entries larger than this are not believed.
constexpr std::size_t kMaxBuffer = 1 << 20;

std::size_t InitialBuffer() {
  const long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
  return hint > 0 && static_cast<std::size_t>(hint) < kMaxBuffer ? static_cast<std::size_t>(hint)
                                                                 : 16384;
}

}  // namespace

uid_t QKRealUserId() {
  return getuid();
}

QKUserAccount QKRealUserAccount() {
  QKUserAccount account;
  std::vector<char> buffer(InitialBuffer());
  passwd entry = {};
  passwd *result = nullptr;
  for (;;) {
    const int code = getpwuid_r(QKRealUserId(), &entry, buffer.data(), buffer.size(), &result);
    if (code == ERANGE && buffer.size() < kMaxBuffer) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (code == EINTR) continue;
    // A database that cannot answer counts as no entry: the callers have
    // fall-backs for that.
    if (code != 0) result = nullptr;
    break;
  }
  if (!result) return account;
  account.found = true;
  if (entry.pw_name) account.name = entry.pw_name;
  if (entry.pw_dir) account.home = entry.pw_dir;
  return account;
}

std::string QKLoginName() {
  std::vector<char> buffer(LOGIN_NAME_MAX + 1);
  for (;;) {
    const int code = getlogin_r(buffer.data(), buffer.size());
    if (code == 0) return std::string(buffer.data());
    if (code == ERANGE && buffer.size() < 4096) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    return std::string();
  }
}

}  // namespace posix
}  // namespace qkfoundation
