#pragma once

#include "data/IQKData.h"

namespace qkfoundation {
namespace data {

// Bytes owned through the allocator that provided them.
class DataWrapper : public IQKData {
 public:
  // Takes over `bytes`; retains `allocator`.
  DataWrapper(base::IQKAllocator *allocator, uint64_t length, const void *bytes);
  // Gives the bytes back to the allocator (also for a length of 0), then
  // releases the allocator.
  ~DataWrapper() override;

  // Immutable: retains and returns itself.
  IQKData *Copy() override;
  const uint8_t *BytePtr() override;
  uint64_t Length() override;

 private:
  base::IQKAllocator *allocator_;
  uint64_t length_;
  uint8_t *bytes_;
};

}  // namespace data
}  // namespace qkfoundation
