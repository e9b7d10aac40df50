#pragma once

#include <cstddef>

#include "base/IQKType.h"

namespace qkfoundation {
namespace io {

// A blocking byte stream (files, standard streams, pipes, sockets).
class IQKChannel : public IQKType {
 public:
  // The bytes read; 0 only at the end of the stream.
  virtual std::size_t Read(void *buffer, std::size_t count) = 0;
  // The bytes the channel took.
  virtual std::size_t Write(const void *buffer, std::size_t count) = 0;
  virtual void Flush() {}
  virtual void Close() = 0;
  // The descriptor behind the channel, -1 when there is none.
  virtual int OSHandle() = 0;
  // Names the channel in end-of-file reports.
  virtual int GetChannelId() { return 0; }

  // The immortal channel over descriptor 2.
  static IQKChannel *StdError();
};

}  // namespace io
}  // namespace qkfoundation
