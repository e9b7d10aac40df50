#pragma once

#include "__posix__/Bsd.h"
#include "net/IQKInet6Addr.h"

namespace qkfoundation {
namespace net {

class IPv6Addr : public IQKInet6Addr {
 public:
  // The caller checks the port.
  IPv6Addr(const in6_addr &address, int port);

  int Family() override { return AF_INET6; }
  // ::1 exactly.
  bool IsLoopback() override;
  bool IsWildcard() override;
  // ff00::/8.
  bool IsMulticast() override;
  const sockaddr *SockAddr() override { return reinterpret_cast<const sockaddr *>(&address_); }
  unsigned int AddrLen() override { return sizeof address_; }
  const in6_addr *Ip6Addr() override { return &address_.sin6_addr; }
  int Port() override { return ntohs(address_.sin6_port); }

 private:
  sockaddr_in6 address_;
};

}  // namespace net
}  // namespace qkfoundation
