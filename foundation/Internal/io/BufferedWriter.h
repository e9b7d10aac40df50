#pragma once

#include <cstddef>

#include "io/IQKBufferedWriter.h"

namespace qkfoundation {
namespace data {
class IQKData;
}  // namespace data

namespace io {

// The buffer comes from the page-aligned allocator and belongs to a data
// wrapper, so it is freed with the writer, not when the writer is closed.
class BufferedWriter : public IQKBufferedWriter {
 public:
  // An owned writer; the checks of IQKBufferedWriter::Writer are the
  // caller's.
  static BufferedWriter *Create(IQKChannel *channel, std::size_t size);
  ~BufferedWriter() override;

  // QKUnsupportedOperation "Read() not supported".
  std::size_t Read(void *buffer, std::size_t count) override;
  // Takes all `count` bytes; returns `count`.
  std::size_t Write(const void *buffer, std::size_t count) override;
  // Passes the waiting bytes on, then flushes the inner channel.
  void Flush() override;
  // Flushes and closes the inner channel once.
  void Close() override;
  int OSHandle() override;
  int GetChannelId() override;

 private:
  BufferedWriter(IQKChannel *channel, std::size_t size);
  void CheckOpen() const;
  // Passes the waiting bytes to the inner channel and empties the buffer.
  void Drain();

  std::size_t size_;
  // Null once closed.
  unsigned char *buffer_;
  std::size_t fill_;
  IQKChannel *channel_;
  data::IQKData *storage_;
};

}  // namespace io
}  // namespace qkfoundation
