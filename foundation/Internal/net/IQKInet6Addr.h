#pragma once

#include "__posix__/Bsd.h"
#include "net/IQKInetAddr.h"

namespace qkfoundation {
namespace net {

// An IPv6 socket address (flow information and scope id 0).
class IQKInet6Addr : public IQKInetAddr {
 public:
  virtual const in6_addr *Ip6Addr() = 0;
  // In host byte order.
  virtual int Port() = 0;

  // New addresses, autoreleased: ::1, ::, or the one given. A port outside 0
  // to 65,535 throws QKIllegalArgument "Bad port: %d".
  static IQKInet6Addr *LoopbackAddr(int port);
  static IQKInet6Addr *WildcardAddr(int port);
  static IQKInet6Addr *Inet6Addr(const in6_addr &address, int port);
};

}  // namespace net
}  // namespace qkfoundation
