#pragma once

namespace qkfoundation {
namespace posix {

// Linux has no per-descriptor switch that keeps a file out of the page cache
// (F_NOCACHE). The nearest hint: drop the file's cached pages now
// (posix_fadvise POSIX_FADV_DONTNEED). Returns 0, or -1 with errno set.
int QKDropFileCache(int fd);

}  // namespace posix
}  // namespace qkfoundation
