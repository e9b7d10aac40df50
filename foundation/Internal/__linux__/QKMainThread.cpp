#include "__linux__/QKMainThread.h"

#include <unistd.h>

namespace qkfoundation {
namespace posix {

// The initial thread's id is the process id.
bool QKIsMainThread() noexcept {
  return gettid() == getpid();
}

}  // namespace posix
}  // namespace qkfoundation
