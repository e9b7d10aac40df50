/*
 * Serves reads from a memory buffer that is refilled from an inner channel. Bytes between
 * position_ and limit_ are waiting to be handed out, and Read drains them before it asks the
 * channel for more. The reader retains the channel until its destructor runs, and Close marks both
 * indices negative, after which Read throws.
 */
#include "io/BufferedReader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/IQKAllocator.h"
#include "base/QKAssert.h"
#include "base/QKExceptions.h"

namespace qkfoundation {
namespace io {

using base::QKAssert;

IQKBufferedReader *IQKBufferedReader::Reader(IQKChannel *channel, std::size_t size) {
  QKAssert::CheckNotNull(channel);
  QKAssert::CheckSize(static_cast<long>(size));
  return IQKType::AutoRelease(BufferedReader::Create(channel, size));
}

BufferedReader *BufferedReader::Create(IQKChannel *channel, std::size_t size) {
  if (size <= kInlineLimit) {
    // The buffer follows the object in the same block.
    void *block = std::malloc(sizeof(BufferedReader) + size);
    if (!block) base::QKOutOfMemory::Throw();
    // Object and buffer are one malloc block, so the buffer is not freed separately.
    unsigned char *buffer = static_cast<unsigned char *>(block) + sizeof(BufferedReader);
    return new (block, base::mallocblock) BufferedReader(channel, static_cast<long>(size), buffer);
  }
  base::IQKAllocator *allocator = base::IQKAllocator::VM_Allocator();
  unsigned char *buffer = static_cast<unsigned char *>(allocator->Allocate(size));
  try {
    return new BufferedReader(channel, static_cast<long>(size), buffer);
  } catch (...) {
    // No reader exists yet to own the buffer, so it is returned here before the exception goes on.
    allocator->Deallocate(buffer);
    throw;
  }
}

BufferedReader::BufferedReader(IQKChannel *channel, long size, unsigned char *buffer)
    : size_(size), buffer_(buffer), position_(0), limit_(0), channel_(IQKType::Retain(channel)) {}

BufferedReader::~BufferedReader() {
  // IsInline tests the stored size against the same limit as Create; the two must agree, or the
  // wrong kind of block would be deallocated.
  if (!IsInline()) base::IQKAllocator::VM_Allocator()->Deallocate(buffer_);
  IQKType::Release(channel_);
}

std::size_t BufferedReader::Read(void *destination, std::size_t count) {
  if (IsClosed()) base::QKIllegalState::Throw("Channel Closed");
  if (count == 0) return 0;
  QKAssert::CheckBlock(static_cast<long>(count), destination);
  unsigned char *out = static_cast<unsigned char *>(destination);
  std::size_t total = 0;
  while (total < count) {
    std::size_t wanted = count - total;
    if (position_ < limit_) {
      std::size_t n = std::min(static_cast<std::size_t>(limit_ - position_), wanted);
      std::memcpy(out + total, buffer_ + position_, n);
      position_ += static_cast<long>(n);
      // The choice is made on what is still wanted: with a 4096-byte buffer holding 1000 bytes, a
      // request for 5000 copies 1000 and refills for the other 4000, while a request for 6000
      // reads the remaining 5000 directly.
      total += n;
    } else if (static_cast<std::size_t>(size_) > wanted) {
      // A failed refill leaves the buffer empty.
      position_ = 0;
      limit_ = 0;
      std::size_t n = channel_->Read(buffer_, static_cast<std::size_t>(size_));
      // Zero bytes from the channel ends the loop, and the caller gets the total gathered so far.
      if (n == 0) break;
      limit_ = static_cast<long>(n);
    } else {
      // Large requests bypass the buffer.
      std::size_t n = channel_->Read(out + total, wanted);
      if (n == 0) break;
      total += n;
    }
  }
  return total;
}

std::size_t BufferedReader::Write(const void *, std::size_t) {
  base::QKUnsupportedOperation::Throw("Write() not supported");
}

void BufferedReader::Flush() {}

void BufferedReader::Close() {
  // Set before the inner call, so the reader counts as closed even if closing the channel throws.
  position_ = -1;
  limit_ = -1;
  channel_->Close();
}

int BufferedReader::OSHandle() {
  return -1;
}

int BufferedReader::GetChannelId() {
  return channel_->GetChannelId();
}

}  // namespace io
}  // namespace qkfoundation
