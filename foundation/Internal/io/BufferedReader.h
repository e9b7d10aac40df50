#pragma once

#include <cstddef>

#include "io/IQKBufferedReader.h"

namespace qkfoundation {
namespace io {

// A buffer of up to kInlineLimit bytes lives in the reader's own block; a
// larger one comes from the page-aligned allocator.
class BufferedReader : public IQKBufferedReader {
 public:
  static constexpr std::size_t kInlineLimit = 8191;

  // An owned reader; the checks of IQKBufferedReader::Reader are the
  // caller's.
  static BufferedReader *Create(IQKChannel *channel, std::size_t size);
  ~BufferedReader() override;

  // Fewer bytes than asked only at the end of the stream.
  std::size_t Read(void *buffer, std::size_t count) override;
  // QKUnsupportedOperation "Write() not supported".
  std::size_t Write(const void *buffer, std::size_t count) override;
  void Flush() override;
  // Marks the reader closed and closes the inner channel.
  void Close() override;
  int OSHandle() override;
  int GetChannelId() override;

 private:
  BufferedReader(IQKChannel *channel, long size, unsigned char *buffer);
  bool IsClosed() const { return position_ < 0; }
  bool IsInline() const { return size_ <= static_cast<long>(kInlineLimit); }

  long size_;
  unsigned char *buffer_;
  // Both -1 once closed.
  long position_;
  long limit_;
  IQKChannel *channel_;
};

}  // namespace io
}  // namespace qkfoundation
