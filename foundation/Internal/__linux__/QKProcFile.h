#pragma once

#include <cstddef>
#include <string>

namespace qkfoundation {
namespace posix {

// Reads a whole (small) kernel file such as /proc/self/cmdline into `out`.
// Returns 0, or -1 with errno set; more than `limit` bytes fail with E2BIG.
int QKReadProcFile(const char *path, std::string &out, std::size_t limit);

}  // namespace posix
}  // namespace qkfoundation
