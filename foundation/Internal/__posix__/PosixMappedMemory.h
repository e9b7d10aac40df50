#pragma once

#include <cstddef>
#include <cstdint>

#include "data/IQKData.h"

namespace qkfoundation {
namespace io {

// A memory-mapped region of a file as data; unmapped when destroyed.
class PosixMappedMemory : public data::IQKData {
 public:
  // Takes over the mapping at `address`.
  PosixMappedMemory(int mode, void *address, std::size_t length);
  ~PosixMappedMemory() override;

  // The mapping itself for a read-only view; a copy of the bytes otherwise,
  // since a writable view can still change.
  IQKData *Copy() override;
  const uint8_t *BytePtr() override;
  uint64_t Length() override;

 private:
  int mode_;
  void *address_;
  std::size_t length_;
};

}  // namespace io
}  // namespace qkfoundation
