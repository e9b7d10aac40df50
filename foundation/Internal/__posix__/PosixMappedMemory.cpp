/*
 * Maps part of a file into memory and presents it as a data object that owns the mapping. The
 * mapping stays valid after the channel is closed, because mmap does not need the descriptor
 * afterwards.
 */
#include "__posix__/PosixMappedMemory.h"

#include <sys/mman.h>

#include "__posix__/Posix.h"
#include "io/IQKFileChannel.h"

namespace qkfoundation {
namespace io {

using posix::Posix;

data::IQKData *IQKFileChannel::Map(MapMode mode, long long offset, std::size_t length) {
  int protection = mode == MapReadOnly ? PROT_READ : PROT_READ | PROT_WRITE;
  // MapPrivate is copy-on-write, so changes stay in this process; the other modes share their
  // pages with the file.
  int sharing = mode == MapPrivate ? MAP_PRIVATE : MAP_SHARED;
  void *address = Posix::Mmap(nullptr, length, protection, sharing, OSHandle(), offset);
  PosixMappedMemory *mapping;
  // Until the object exists nothing else would unmap the region, so a failed allocation must do it
  // here.
  try {
    mapping = new PosixMappedMemory(mode, address, length);
  } catch (...) {
    ::munmap(address, length);
    throw;
  }
  return IQKType::AutoRelease(mapping);
}

PosixMappedMemory::PosixMappedMemory(int mode, void *address, std::size_t length)
    : mode_(mode), address_(address), length_(length) {}

PosixMappedMemory::~PosixMappedMemory() {
  ::munmap(address_, length_);
}

data::IQKData *PosixMappedMemory::Copy() {
  if (mode_ == IQKFileChannel::MapReadOnly) return IQKType::Retain(this);
  return data::IQKData::Create(address_, length_).Detach();
}

const uint8_t *PosixMappedMemory::BytePtr() {
  return static_cast<const uint8_t *>(address_);
}

uint64_t PosixMappedMemory::Length() {
  return length_;
}

}  // namespace io
}  // namespace qkfoundation
