#pragma once

#include <cstdint>

#include "__posix__/Bsd.h"
#include "base/IQKType.h"

namespace qkfoundation {
namespace net {

// An internet socket address (IPv4 or IPv6) with value equality: two
// addresses are equal when their socket addresses are byte for byte equal.
class IQKInetAddr : public IQKType {
 public:
  bool Equals(IQKType *other) override;
  // The ELF hash of the first AddrLen() bytes of the socket address, at most
  // 16 of them.
  uint32_t Hash() override;
  // The common description, then " { %d.%d.%d.%d : %d }" (IPv4) or
  // " { %X:%X:%X:%X:%X:%X:%X:%X : %d }" (IPv6) with the address and port.
  void Describe(data::IQKStringAppender &out) override;

  // AF_INET or AF_INET6.
  virtual int Family() = 0;
  virtual bool IsLoopback() = 0;
  virtual bool IsWildcard() = 0;
  virtual bool IsMulticast() = 0;
  // The socket address held inside the object.
  virtual const sockaddr *SockAddr() = 0;
  // Its length: 16 or 28.
  virtual unsigned int AddrLen() = 0;

  // A new address (autoreleased) from a platform socket address; only the
  // family, the address and the port are kept. A null pointer throws
  // QKNullPtr; a length too short for the family QKIllegalArgument "Bad inet
  // address"; any family but AF_INET and AF_INET6 QKIllegalArgument "Bad inet
  // address family: %d".
  static IQKInetAddr *InetAddr(const sockaddr *address, unsigned int length);

 protected:
  // A port outside 0 to 65,535 throws QKIllegalArgument "Bad port: %d".
  static void CheckPort(int port);
};

}  // namespace net
}  // namespace qkfoundation
