#pragma once

#include "io/IQKChannelServer.h"
#include "net/IQKTcpSocket.h"

namespace qkfoundation {
namespace net {
class IQKInetAddr;

// A TCP listener.
class IQKTcpServer : public io::IQKChannelServer {
 public:
  // Not under the monitor, so that Close can end a blocked Accept.
  IQKTcpSocket *Accept() override = 0;
  // The bound address (with the port the system chose for port 0),
  // autoreleased.
  virtual IQKInetAddr *LocalAddress() = 0;

  // A listener on the IPv6 wildcard address with `port`, or, when that
  // fails, on the IPv4 wildcard address (whose failure passes out).
  // Autoreleased.
  static IQKTcpServer *Server(int port, int backlog);
  // A listener bound to `address`, autoreleased. A null address throws
  // QKNullPtr.
  static IQKTcpServer *Server(IQKInetAddr *address, int backlog);
};

}  // namespace net
}  // namespace qkfoundation
