#pragma once

#include "io/IQKChannelServer.h"
#include "io/IQKNamedPipe.h"

namespace qkfoundation {
namespace data {
class IQKString;
}  // namespace data

namespace io {

// The listening end of named pipes: a local stream socket bound to a path
// that only the server's own user may connect to. Closing the server (or its
// destruction) removes the socket file.
class IQKPipeServer : public IQKChannelServer {
 public:
  // The pipe over the accepted connection, named with the server's Name().
  IQKNamedPipe *Accept() override = 0;
  // The bound path, autoreleased.
  virtual data::IQKString *Name() = 0;

  // A server listening at the path `name` (the pipe's 103-byte rule),
  // autoreleased. An existing file at the path is not removed: binding over
  // it fails (EADDRINUSE). A null name throws QKNullPtr.
  static IQKPipeServer *StreamServer(data::IQKString *name);
  // As above; sizes above 0 set SO_SNDBUF and SO_RCVBUF of the listening
  // socket; a negative one throws QKIllegalArgument "sendBufferSize < 0" or
  // "recvBufferSize < 0".
  static IQKPipeServer *StreamServer(data::IQKString *name, int sendBufferSize,
                                     int receiveBufferSize);
  // The same as the previous form.
  static IQKPipeServer *RecreateStreamServer(data::IQKString *name, int sendBufferSize,
                                             int receiveBufferSize);
  // Not implemented: throw QKNotYetImplemented.
  static IQKPipeServer *MsgServer(data::IQKString *name);
  static IQKPipeServer *MsgServer(data::IQKString *name, int sendBufferSize, int receiveBufferSize);
};

}  // namespace io
}  // namespace qkfoundation
