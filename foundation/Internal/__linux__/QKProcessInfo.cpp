#include "__linux__/QKProcessInfo.h"

#include "__linux__/QKProcFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace qkfoundation {
namespace posix {
namespace {

int g_argc = -1;
char **g_argv = nullptr;

// glibc calls the functions of .init_array with argc, argv and envp.
void CaptureArguments(int argc, char **argv, char **) {
  g_argc = argc;
  g_argv = argv;
}

__attribute__((section(".init_array"),
               used)) void (*const g_captureArguments)(int, char **, char **) = &CaptureArguments;

// The fallback when no initialiser call was seen: the kernel's copy. Built
// once and kept for the rest of the process, like the real arguments.
void ReadCommandLine() {
  std::string text;
  if (QKReadProcFile("/proc/self/cmdline", text, 1 << 24) < 0) return;
  if (!text.empty() && text.back() != '\0') text.push_back('\0');  // cut last argument
  auto *storage = new std::string(std::move(text));
  auto *pointers = new std::vector<char *>;
  for (size_t start = 0; start < storage->size(); start = storage->find('\0', start) + 1) {
    pointers->push_back(&(*storage)[start]);
  }
  int count = static_cast<int>(pointers->size());
  pointers->push_back(nullptr);
  g_argv = pointers->data();
  g_argc = count;
}

void EnsureArguments() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (!g_argv) ReadCommandLine();
  });
}

}  // namespace

char **QKProcessArgv() {
  EnsureArguments();
  return g_argv;
}

int QKProcessArgc() {
  EnsureArguments();
  return g_argc;
}

int QKExecutablePath(char *buffer, uint32_t *size) {
  if (!size) {
    errno = EINVAL;
    return -1;
  }
  std::string path;
  if (QKReadExecutableLink("/proc/self/exe", path) != 0) return -1;
  const size_t n = path.size();
  if (!buffer || n + 1 > *size) {
    *size = static_cast<uint32_t>(n + 1);
    errno = ENOMEM;
    return -1;
  }
  std::memcpy(buffer, path.c_str(), n + 1);
  return 0;
}

}  // namespace posix
}  // namespace qkfoundation
