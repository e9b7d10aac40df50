/*
 * Gathers small writes in a buffer and passes them to an inner channel in larger pieces. Write
 * fills the buffer, Drain empties it, and Flush and Close drain before they act on the channel.
 * The destructor does not drain, so callers must flush or close to get the last bytes out.
 */
#include "io/BufferedWriter.h"

#include <cstring>

#include "base/IQKAllocator.h"
#include "base/QKAssert.h"
#include "base/QKExceptions.h"
#include "base/QKRef.h"
#include "data/DataWrapper.h"

namespace qkfoundation {
namespace io {

using base::QKAssert;

IQKBufferedWriter *IQKBufferedWriter::Writer(IQKChannel *channel, std::size_t size) {
  QKAssert::CheckNotNull(channel);
  QKAssert::CheckSize(static_cast<long>(size));
  return IQKType::AutoRelease(BufferedWriter::Create(channel, size));
}

BufferedWriter *BufferedWriter::Create(IQKChannel *channel, std::size_t size) {
  return new BufferedWriter(channel, size);
}

BufferedWriter::BufferedWriter(IQKChannel *channel, std::size_t size)
    : size_(size), buffer_(nullptr), fill_(0), channel_(nullptr), storage_(nullptr) {
  base::IQKAllocator *allocator = base::IQKAllocator::VM_Allocator();
  void *buffer = allocator->Allocate(size);
  try {
    // From here storage_ stands for the block, and the destructor releases it through the wrapper;
    // buffer_ is only a view into it.
    storage_ = new data::DataWrapper(allocator, size, buffer);
  } catch (...) {
    // The wrapper was never made, so the block is still ours.
    allocator->Deallocate(buffer);
    throw;
  }
  buffer_ = static_cast<unsigned char *>(buffer);
  channel_ = IQKType::Retain(channel);
}

BufferedWriter::~BufferedWriter() {
  IQKType::Release(storage_);
  IQKType::Release(channel_);
}

void BufferedWriter::CheckOpen() const {
  // A null buffer_ is the closed mark; the block itself stays with storage_.
  if (!buffer_) base::QKIllegalState::Throw("Channel Closed");
}

void BufferedWriter::Drain() {
  if (fill_ == 0) return;
  std::size_t written = 0;
  try {
    channel_->WriteFully(buffer_, fill_, &written);
  } catch (...) {
    // Keep only what did not go out, so nothing is passed on twice.
    std::memmove(buffer_, buffer_ + written, fill_ - written);
    // If 30 of 100 bytes went out before the exception, the other 70 now start the buffer and a
    // later Drain sends them.
    fill_ -= written;
    throw;
  }
  fill_ = 0;
}

std::size_t BufferedWriter::Read(void *, std::size_t) {
  base::QKUnsupportedOperation::Throw("Read() not supported");
}

std::size_t BufferedWriter::Write(const void *source, std::size_t count) {
  CheckOpen();
  if (count == 0) return 0;
  QKAssert::CheckBlock(static_cast<long>(count), source);
  if (count >= size_) {
    // Older buffered bytes must leave first, or the direct write would overtake them.
    Drain();
    channel_->WriteFully(source, count);
    return count;
  }
  // After a drain the data fits, as count is below size_ here: with size 8 and fill 6, writing 3
  // drains and leaves fill 3.
  if (fill_ > 0 && size_ - fill_ < count) Drain();
  std::memcpy(buffer_ + fill_, source, count);
  fill_ += count;
  return count;
}

void BufferedWriter::Flush() {
  CheckOpen();
  Drain();
  channel_->Flush();
}

void BufferedWriter::Close() {
  if (!buffer_) return;
  Flush();
  channel_->Close();
  // Cleared last, so if Flush or the inner Close throws, the writer stays open and Close can be
  // called again.
  buffer_ = nullptr;
}

int BufferedWriter::OSHandle() {
  return -1;
}

int BufferedWriter::GetChannelId() {
  return channel_->GetChannelId();
}

}  // namespace io
}  // namespace qkfoundation
