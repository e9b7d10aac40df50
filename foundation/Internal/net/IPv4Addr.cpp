#include "net/IPv4Addr.h"

#include "__posix__/Bsd.h"

namespace qkfoundation {
namespace net {

IQKInet4Addr *IQKInet4Addr::LoopbackAddr(int port) {
  in_addr address;
  address.s_addr = htonl(INADDR_LOOPBACK);
  return Inet4Addr(address, port);
}

IQKInet4Addr *IQKInet4Addr::WildcardAddr(int port) {
  in_addr address;
  address.s_addr = htonl(INADDR_ANY);
  return Inet4Addr(address, port);
}

IQKInet4Addr *IQKInet4Addr::Inet4Addr(const in_addr &address, int port) {
  CheckPort(port);
  return IQKType::AutoRelease(new IPv4Addr(address, port));
}

IPv4Addr::IPv4Addr(const in_addr &address, int port) : address_(Bsd::IPv4Addr(address, port)) {}

bool IPv4Addr::IsLoopback() {
  return reinterpret_cast<const unsigned char *>(&address_.sin_addr)[0] == 127;
}

bool IPv4Addr::IsWildcard() {
  return address_.sin_addr.s_addr == htonl(INADDR_ANY);
}

bool IPv4Addr::IsMulticast() {
  unsigned char first = reinterpret_cast<const unsigned char *>(&address_.sin_addr)[0];
  return first >= 224 && first <= 239;
}

}  // namespace net
}  // namespace qkfoundation
