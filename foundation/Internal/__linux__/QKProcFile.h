#pragma once

#include <cstddef>
#include <string>

namespace qkfoundation {
namespace posix {

// Reads a whole (small) kernel file such as /proc/self/cmdline into `out`.
// Returns 0, or -1 with errno set; more than `limit` bytes fail with E2BIG.
int QKReadProcFile(const char *path, std::string &out, std::size_t limit);

// Reads a process's executable link such as /proc/self/exe into `out`,
// without the " (deleted)" mark the kernel adds once the file has been
// replaced or removed. Returns 0, or -1 with errno set.
int QKReadExecutableLink(const char *link, std::string &out);

}  // namespace posix
}  // namespace qkfoundation
