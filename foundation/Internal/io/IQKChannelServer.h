#pragma once

#include "base/IQKType.h"

namespace qkfoundation {
namespace io {
class IQKTimeoutChannel;

// A listening endpoint that hands out one channel per accepted connection.
class IQKChannelServer : public IQKType {
 public:
  // Blocks until a peer connects; the new channel, autoreleased. A Close from
  // another thread ends the wait with a failure.
  virtual IQKTimeoutChannel *Accept() = 0;
  virtual bool IsOpen() = 0;
  // Stops listening; a closed server closes nothing.
  virtual void Close() = 0;
};

}  // namespace io
}  // namespace qkfoundation
