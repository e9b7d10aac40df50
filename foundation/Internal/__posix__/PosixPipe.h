#pragma once

#include "base/QKRef.h"
#include "io/IQKChannel.h"
#include "io/IQKPipe.h"

namespace qkfoundation {
namespace io {

// The anonymous pipe over a socket pair, each end a file channel.
class PosixPipe : public IQKPipe {
 public:
  // Retains both channels.
  PosixPipe(IQKChannel *readChannel, IQKChannel *writeChannel)
      : read_(readChannel), write_(writeChannel) {}

  IQKChannel *ReadChannel() override { return read_.Get(); }
  IQKChannel *WriteChannel() override { return write_.Get(); }

 private:
  base::QKRef<IQKChannel> read_;
  base::QKRef<IQKChannel> write_;
};

}  // namespace io
}  // namespace qkfoundation
