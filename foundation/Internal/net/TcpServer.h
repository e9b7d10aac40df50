#pragma once

#include "__posix__/BsdSocket.h"
#include "net/IQKTcpServer.h"

namespace qkfoundation {
namespace net {

class TcpServer : public IQKTcpServer {
 public:
  // Binds to `address` and listens; a failure closes the socket.
  TcpServer(IQKInetAddr *address, int backlog);
  ~TcpServer() override;

  IQKTcpSocket *Accept() override;
  // Under the listener's monitor.
  bool IsOpen() override;
  void Close() override;
  IQKInetAddr *LocalAddress() override;

 private:
  BsdSocket socket_;
};

}  // namespace net
}  // namespace qkfoundation
