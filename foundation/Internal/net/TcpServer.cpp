#include "net/TcpServer.h"

#include "__posix__/Bsd.h"
#include "base/IQKException.h"
#include "base/QKAssert.h"
#include "net/IQKInet4Addr.h"
#include "net/IQKInet6Addr.h"
#include "net/TcpChannel.h"
#include "thread/QKSynchronized.h"

namespace qkfoundation {
namespace net {

IQKTcpServer *IQKTcpServer::Server(IQKInetAddr *address, int backlog) {
  base::QKAssert::CheckNotNull(address);
  return IQKType::AutoRelease(new TcpServer(address, backlog));
}

IQKTcpServer *IQKTcpServer::Server(int port, int backlog) {
  try {
    return Server(IQKInet6Addr::WildcardAddr(port), backlog);
  } catch (base::IQKException &) {
    // No IPv6 here (or the port is taken there): IPv4 alone.
    return Server(IQKInet4Addr::WildcardAddr(port), backlog);
  }
}

TcpServer::TcpServer(IQKInetAddr *address, int backlog) {
  // From here on a failure closes the socket with the member.
  socket_.Reset(Bsd::Socket(address->Family(), SOCK_STREAM, 0));
  int fd = socket_.Get();
  Bsd::Bind(fd, address->SockAddr(), address->AddrLen());
  Bsd::Listen(fd, backlog);
}

TcpServer::~TcpServer() {
  Close();
}

IQKTcpSocket *TcpServer::Accept() {
  sockaddr_storage peer;
  socklen_t length = sizeof peer;
  int fd = socket_.Accept(reinterpret_cast<sockaddr *>(&peer), &length);
  try {
    return IQKType::AutoRelease(new TcpChannel(fd));
  } catch (...) {
    Bsd::TryClose(fd);
    throw;
  }
}

bool TcpServer::IsOpen() {
  thread::QKSynchronized lock(this);
  return socket_.IsOpen();
}

void TcpServer::Close() {
  thread::QKSynchronized lock(this);
  socket_.Close();
}

IQKInetAddr *TcpServer::LocalAddress() {
  return BoundAddress(socket_);
}

}  // namespace net
}  // namespace qkfoundation
