#pragma once

#include "base/IQKType.h"

namespace qkfoundation {
namespace io {
class IQKChannel;

// An anonymous one-way pipe over a connected pair of local stream sockets:
// what is written to the write channel is read from the read channel.
class IQKPipe : public IQKType {
 public:
  // Borrowed from the pipe.
  virtual IQKChannel *ReadChannel() = 0;
  virtual IQKChannel *WriteChannel() = 0;

  // A new pipe, autoreleased.
  static IQKPipe *Pipe();
};

}  // namespace io
}  // namespace qkfoundation
