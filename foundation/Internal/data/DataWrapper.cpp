/*
 * Holds a byte block together with a retained reference to its allocator, from construction until
 * the destructor hands the block back.
 */
#include "data/DataWrapper.h"

#include "base/IQKAllocator.h"

namespace qkfoundation {
namespace data {

DataWrapper::DataWrapper(base::IQKAllocator *allocator, uint64_t length, const void *bytes)
    : allocator_(IQKType::Retain(allocator)),
      length_(length),
      bytes_(static_cast<uint8_t *>(const_cast<void *>(bytes))) {}

DataWrapper::~DataWrapper() {
  // The block goes back first, since the release may destroy the allocator.
  allocator_->Deallocate(bytes_);
  IQKType::Release(allocator_);
}

IQKData *DataWrapper::Copy() {
  return IQKType::Retain(this);
}

const uint8_t *DataWrapper::BytePtr() {
  return bytes_;
}

uint64_t DataWrapper::Length() {
  return length_;
}

}  // namespace data
}  // namespace qkfoundation
