#include "__linux__/QKCloseDescriptors.h"

#include <sys/resource.h>
#include <unistd.h>

#include <climits>

namespace qkfoundation {
namespace posix {

void QKCloseDescriptorsFrom(int lowest, int limit) noexcept {
  if (close_range(static_cast<unsigned int>(lowest), ~0U, 0) == 0) return;
  for (int fd = lowest; fd < limit; ++fd) close(fd);
}

int QKDescriptorLimit() noexcept {
  rlimit limit = {};
  // A hard limit the loop could not walk: fall back to a bounded walk.
  constexpr rlim_t kWalkable = 1 << 20;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return static_cast<int>(kWalkable);
  }
  return static_cast<int>(limit.rlim_cur < kWalkable ? limit.rlim_cur : kWalkable);
}

}  // namespace posix
}  // namespace qkfoundation
