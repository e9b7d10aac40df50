#include "ncomm/SocketFactory.h"

#include "net/IQKInetAddr.h"
#include "net/IQKTcpSocket.h"

namespace qkfoundation {
namespace ncomm {

SocketFactory::SocketFactory(net::IQKInetAddr *address) : address_(address) {}

SocketFactory::~SocketFactory() = default;

io::IQKTimeoutChannel *SocketFactory::Connect(bool) {
  return net::IQKTcpSocket::Socket(address_.Get());
}

}  // namespace ncomm
}  // namespace qkfoundation
