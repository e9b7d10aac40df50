#pragma once

#include <sys/un.h>

#include "__posix__/BsdSocket.h"
#include "io/IQKPipeServer.h"

namespace qkfoundation {
namespace io {

// The pipe server over a listening local stream socket.
class BSDPipeServer : public IQKPipeServer {
 public:
  // Binds and listens at the path `name`; sizes above 0 set the buffers.
  BSDPipeServer(data::IQKString *name, int sendBufferSize, int receiveBufferSize);
  // Closes the server; never throws.
  ~BSDPipeServer() override;

  // Not under the monitor, so that Close can end a blocked Accept.
  IQKNamedPipe *Accept() override;
  // Under the server's monitor.
  bool IsOpen() override;
  // Under the server's monitor: removes the socket file and closes the
  // listening socket.
  void Close() override;
  data::IQKString *Name() override;

 private:
  sockaddr_un address_;
  net::BsdSocket socket_;
};

}  // namespace io
}  // namespace qkfoundation
