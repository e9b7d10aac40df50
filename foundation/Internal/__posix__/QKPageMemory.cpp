#include "__posix__/QKPageMemory.h"

#include <unistd.h>

#include <cstdlib>

namespace qkfoundation {
namespace impl {

void *QKPageAlignedAlloc(std::size_t size) noexcept {
  static const long pageSize = sysconf(_SC_PAGESIZE);
  void *block = nullptr;
  if (posix_memalign(&block, pageSize > 0 ? std::size_t(pageSize) : 4096, size) != 0) {
    return nullptr;
  }
  return block;
}

}  // namespace impl
}  // namespace qkfoundation
