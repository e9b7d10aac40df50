#include "base/IQKAllocator.h"

#include "base/Malloc.h"
#include "base/QKStaticInstance.h"
#include "base/VMAlloc.h"

namespace qkfoundation {
namespace base {

IQKAllocator *IQKAllocator::Malloc() {
  return QKStaticInstance<base::Malloc>();
}

IQKAllocator *IQKAllocator::VM_Allocator() {
  return QKStaticInstance<VMAlloc>();
}

}  // namespace base
}  // namespace qkfoundation
