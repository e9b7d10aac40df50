#pragma once

#include <cstddef>

#include "io/IQKFileChannel.h"

namespace qkfoundation {
namespace io {

// The file channel over a POSIX descriptor. Closing or destroying it closes
// the descriptor.
class PosixFileChannel : public IQKFileChannel {
 public:
  // Takes over `fd` and examines it (fstat): a socket sets the socket flag.
  // Throws when the examination fails; `fd` is then still the caller's.
  explicit PosixFileChannel(int fd);
  // Takes over `fd` as it is, without examining it.
  PosixFileChannel(int fd, bool socket);
  ~PosixFileChannel() override;

  // One read: the count read, 0 at the end.
  std::size_t Read(void *buffer, std::size_t count) override;
  // One write: the count written.
  std::size_t Write(const void *buffer, std::size_t count) override;
  // fsync, unless the descriptor is a socket.
  void Flush() override;
  // Closes a valid descriptor (never throws) and marks the channel closed.
  void Close() override;
  int OSHandle() override;

  long long Position() override;
  IQKFileChannel *Position(long long offset, Offset whence) override;
  long long Size() override;
  IQKFileChannel *Truncate(long long length) override;

  bool IsSocket() const { return socket_; }

 private:
  // -1 once closed.
  int fd_;
  bool socket_;
};

}  // namespace io
}  // namespace qkfoundation
