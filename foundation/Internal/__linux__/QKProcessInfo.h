#pragma once

#include <cstdint>

namespace qkfoundation {
namespace posix {

// The process's own facts that the system keeps elsewhere on other
// platforms.

// The arguments the program's entry received: captured from the call that
// the C library makes to every initialiser of the executable and its
// libraries, or read from /proc/self/cmdline. Null (and -1) when neither
// is available.
char **QKProcessArgv();
int QKProcessArgc();

// The executable's path from /proc/self/exe, without the " (deleted)" mark
// of a replaced file, NUL-terminated into `buffer` of `*size` bytes. Returns
// 0, or -1 when the link cannot be read or the buffer is too small (then
// `*size` is set to the size needed).
int QKExecutablePath(char *buffer, uint32_t *size);

}  // namespace posix
}  // namespace qkfoundation
