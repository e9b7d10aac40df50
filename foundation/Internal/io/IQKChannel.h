#pragma once

#include <cstddef>

#include "base/IQKType.h"

namespace qkfoundation {
namespace data {
class IQKData;
}  // namespace data

namespace io {

// A blocking byte stream (files, standard streams, pipes, sockets).
class IQKChannel : public IQKType {
 public:
  // The bytes read; 0 only at the end of the stream.
  virtual std::size_t Read(void *buffer, std::size_t count) = 0;
  // The bytes the channel took; may be fewer than `count`.
  virtual std::size_t Write(const void *buffer, std::size_t count) = 0;
  virtual void Flush() {}
  virtual void Close() = 0;
  // The descriptor behind the channel, -1 when there is none.
  virtual int OSHandle() = 0;
  // Names the channel in end-of-file reports.
  virtual int GetChannelId() { return 0; }

  // Reads exactly `count` bytes; QKEndOfFile "<End Of File>" with the
  // channel id when the stream ends first. A count of 0 returns at once.
  void ReadFully(void *buffer, std::size_t count);
  // Reads until `count` bytes have come or the stream ends; returns the
  // number read, fewer than `count` only at the end of the stream.
  std::size_t ReadUpTo(void *buffer, std::size_t count);
  // One Write of the data's bytes; returns what Write returned.
  std::size_t WriteData(data::IQKData *data);
  // Writes all `count` bytes, calling Write again after a short write. A
  // Write that takes nothing of a non-empty block throws QKEndOfFile with the
  // channel id, so a channel that stops taking bytes cannot hang the caller.
  // `written`, when given, is kept up to date: after an exception it holds
  // the number of bytes that did go out.
  void WriteFully(const void *buffer, std::size_t count, std::size_t *written = nullptr);

  // An autoreleased channel over an existing descriptor. With `duplicate`
  // the channel works on a dup of it and the caller keeps `fd`; without, the
  // channel owns `fd` and closes it when closed or destroyed.
  static IQKChannel *Wrap(int fd, bool duplicate);
  // The immortal channels over descriptors 0, 1 and 2, made on first use.
  static IQKChannel *StdInput();
  static IQKChannel *StdOutput();
  static IQKChannel *StdError();
};

}  // namespace io
}  // namespace qkfoundation
