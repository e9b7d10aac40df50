#pragma once

#include "__posix__/Bsd.h"
#include "net/IQKInet4Addr.h"

namespace qkfoundation {
namespace net {

class IPv4Addr : public IQKInet4Addr {
 public:
  // The caller checks the port.
  IPv4Addr(const in_addr &address, int port);

  int Family() override { return AF_INET; }
  // 127.0.0.0/8.
  bool IsLoopback() override;
  bool IsWildcard() override;
  // 224.0.0.0 to 239.255.255.255.
  bool IsMulticast() override;
  const sockaddr *SockAddr() override { return reinterpret_cast<const sockaddr *>(&address_); }
  unsigned int AddrLen() override { return sizeof address_; }
  const in_addr *Ip4Addr() override { return &address_.sin_addr; }
  int Port() override { return ntohs(address_.sin_port); }

 private:
  sockaddr_in address_;
};

}  // namespace net
}  // namespace qkfoundation
