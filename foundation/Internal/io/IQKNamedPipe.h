#pragma once

#include "io/IQKTimeoutChannel.h"

namespace qkfoundation {
namespace data {
class IQKString;
}  // namespace data
namespace posix {
class QKCancelEvent;
}  // namespace posix

namespace io {

// A byte stream over a local (Unix-domain) stream socket bound to a path.
// Reads and writes that run into the time-out close the pipe and throw
// QKTimeOut; a write to a peer that has gone throws QKEndOfFile (never
// SIGPIPE). One thread uses a pipe at a time, except that Close from another
// thread ends a Read or Write blocked on it at once.
class IQKNamedPipe : public IQKTimeoutChannel {
 public:
  // Passed through, not used.
  enum Mode { kModeRead = 1, kModeWrite = 2, kModeReadWrite = 3 };

  // SO_SNDBUF and SO_RCVBUF as the system reports them (Linux doubles what
  // was set). The setters return the pipe.
  virtual int SendBufferSize() = 0;
  virtual IQKNamedPipe *SendBufferSize(int size) = 0;
  virtual int ReceiveBufferSize() = 0;
  virtual IQKNamedPipe *ReceiveBufferSize(int size) = 0;
  // The socket path, borrowed.
  virtual data::IQKString *Name() = 0;

  // Connects to the socket at the path `name` (at most 103 bytes of UTF-8)
  // and returns the pipe, autoreleased. Sizes above 0 set the buffers. The
  // peer must run under the caller's effective user id, else QKAccessDenied.
  // A null name throws QKNullPtr; a name that does not fit "Invalid Unix
  // Socket name: %@"; a missing socket QKFileNotFound; nobody listening the
  // ECONNREFUSED system error; a listener whose queue stays full for a second
  // the EAGAIN one.
  static IQKNamedPipe *StreamPipe(data::IQKString *name, Mode mode, int sendBufferSize,
                                  int receiveBufferSize);
  // The same, and another thread's Set of `cancel` (null: none) ends a
  // connect that waits (for room in a full listen queue) at once with the
  // ECANCELED system error, also when the Set came before; a connect that
  // succeeds or fails at once reports that.
  static IQKNamedPipe *StreamPipe(data::IQKString *name, Mode mode, int sendBufferSize,
                                  int receiveBufferSize, posix::QKCancelEvent *cancel);
  // Not implemented: throws QKNotYetImplemented.
  static IQKNamedPipe *MsgPipe(data::IQKString *name);
};

}  // namespace io
}  // namespace qkfoundation
