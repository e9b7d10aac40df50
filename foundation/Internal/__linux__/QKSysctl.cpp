#include "__linux__/QKSysctl.h"

#include "__linux__/QKProcFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace qkfoundation {
namespace posix {
namespace {

constexpr std::size_t kMaxValue = 1 << 20;

// The file of a name; false for names that could leave the tree.
bool PathOf(const char *name, std::string &path) {
  if (!name || !*name) return false;
  path = "/proc/sys/";
  char previous = '.';
  for (const char *c = name; *c; ++c) {
    if (*c == '/' || (*c == '.' && previous == '.')) return false;
    path.push_back(*c == '.' ? '/' : *c);
    previous = *c;
  }
  return previous != '.';
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor &) = delete;
  Descriptor &operator=(const Descriptor &) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

int ReadValue(const std::string &path, std::string &value) {
  if (QKReadProcFile(path.c_str(), value, kMaxValue) < 0) return -1;
  if (!value.empty() && value.back() == '\n') value.pop_back();
  return 0;
}

int WriteValue(const std::string &path, const void *bytes, std::size_t size) {
  Descriptor file(open(path.c_str(), O_WRONLY | O_CLOEXEC));
  if (file.Get() < 0) return -1;
  const char *next = static_cast<const char *>(bytes);
  while (size > 0) {
    ssize_t n = write(file.Get(), next, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) {
      errno = EIO;
      return -1;
    }
    next += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

int QKSysctlByName(const char *name, void *oldValue, std::size_t *oldSize, const void *newValue,
                   std::size_t newSize) {
  std::string path;
  if (!PathOf(name, path) || (newValue == nullptr && newSize != 0)) {
    errno = EINVAL;
    return -1;
  }
  if (oldSize) {
    std::string value;
    if (ReadValue(path, value) < 0) return -1;
    std::size_t needed = value.size() + 1;
    if (oldValue) {
      if (*oldSize < needed) {
        errno = ENOMEM;
        return -1;
      }
      std::memcpy(oldValue, value.c_str(), needed);
    }
    *oldSize = needed;
  }
  if (newValue) return WriteValue(path, newValue, newSize);
  return 0;
}

}  // namespace posix
}  // namespace qkfoundation
