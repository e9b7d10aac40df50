#pragma once

#include "__posix__/Bsd.h"
#include "net/IQKInetAddr.h"

namespace qkfoundation {
namespace net {

// An IPv4 socket address.
class IQKInet4Addr : public IQKInetAddr {
 public:
  // The held address, in network byte order.
  virtual const in_addr *Ip4Addr() = 0;
  // In host byte order.
  virtual int Port() = 0;

  // New addresses, autoreleased: 127.0.0.1, 0.0.0.0, or the one given. A port
  // outside 0 to 65,535 throws QKIllegalArgument "Bad port: %d".
  static IQKInet4Addr *LoopbackAddr(int port);
  static IQKInet4Addr *WildcardAddr(int port);
  static IQKInet4Addr *Inet4Addr(const in_addr &address, int port);
};

}  // namespace net
}  // namespace qkfoundation
