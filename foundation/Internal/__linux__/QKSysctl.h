#pragma once

#include <cstddef>

namespace qkfoundation {
namespace posix {

// sysctlbyname over the Linux sysctl tree: "kernel.ostype" is
// /proc/sys/kernel/ostype. Values are the kernel's text without its final
// line feed, followed by a NUL (counted in the size). With `oldValue` null
// only the size is reported; a buffer too small fails with ENOMEM. A new
// value, when given, is written after the old one was read. Names with empty
// components or a '/' fail with EINVAL. Returns 0, or -1 with errno set.
int QKSysctlByName(const char *name, void *oldValue, std::size_t *oldSize, const void *newValue,
                   std::size_t newSize);

}  // namespace posix
}  // namespace qkfoundation
