#include "net/IPv6Addr.h"

#include <cstring>

#include "__posix__/Bsd.h"

namespace qkfoundation {
namespace net {

IQKInet6Addr *IQKInet6Addr::LoopbackAddr(int port) {
  return Inet6Addr(in6addr_loopback, port);
}

IQKInet6Addr *IQKInet6Addr::WildcardAddr(int port) {
  return Inet6Addr(in6addr_any, port);
}

IQKInet6Addr *IQKInet6Addr::Inet6Addr(const in6_addr &address, int port) {
  CheckPort(port);
  return IQKType::AutoRelease(new IPv6Addr(address, port));
}

IPv6Addr::IPv6Addr(const in6_addr &address, int port) : address_(Bsd::IPv6Addr(address, port)) {}

bool IPv6Addr::IsLoopback() {
  return std::memcmp(&address_.sin6_addr, &in6addr_loopback, sizeof(in6_addr)) == 0;
}

bool IPv6Addr::IsWildcard() {
  return std::memcmp(&address_.sin6_addr, &in6addr_any, sizeof(in6_addr)) == 0;
}

bool IPv6Addr::IsMulticast() {
  return address_.sin6_addr.s6_addr[0] == 0xFF;
}

}  // namespace net
}  // namespace qkfoundation
