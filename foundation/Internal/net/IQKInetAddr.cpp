#include "net/IQKInetAddr.h"

#include <cstring>

#include "__posix__/Bsd.h"
#include "base/QKAssert.h"
#include "base/QKExceptions.h"
#include "data/IQKString.h"
#include "data/IQKStringAppender.h"
#include "net/IPv4Addr.h"
#include "net/IPv6Addr.h"

namespace qkfoundation {
namespace net {

namespace {

constexpr unsigned int kMaxHashedBytes = 16;

}  // namespace

void IQKInetAddr::CheckPort(int port) {
  if (port < 0 || port > 65535) base::QKIllegalArgument::Throw("Bad port: %d", port);
}

bool IQKInetAddr::Equals(IQKType *other) {
  if (other == this) return true;
  IQKInetAddr *address = dynamic_cast<IQKInetAddr *>(other);
  if (!address) return false;
  unsigned int length = AddrLen();
  return address->AddrLen() == length && std::memcmp(SockAddr(), address->SockAddr(), length) == 0;
}

uint32_t IQKInetAddr::Hash() {
  const unsigned char *bytes = reinterpret_cast<const unsigned char *>(SockAddr());
  unsigned int count = AddrLen() < kMaxHashedBytes ? AddrLen() : kMaxHashedBytes;
  uint32_t h = 0;
  for (unsigned int i = 0; i < count; ++i) {
    h = (h << 4) + bytes[i];
    uint32_t g = h & 0xF0000000u;
    if (g != 0) h ^= g >> 24;
    h &= ~g;
  }
  return h;
}

void IQKInetAddr::Describe(data::IQKStringAppender &out) {
  IQKType::Describe(out);
  base::QKRef<data::IQKString> text = Bsd::CreateText(SockAddr());
  out.AppendFormat(" { %@ }", static_cast<IQKType *>(text.Get()));
}

IQKInetAddr *IQKInetAddr::InetAddr(const sockaddr *address, unsigned int length) {
  base::QKAssert::CheckNotNull(address);
  switch (address->sa_family) {
    case AF_INET: {
      if (length < sizeof(sockaddr_in)) base::QKIllegalArgument::Throw("Bad inet address");
      const sockaddr_in *v4 = reinterpret_cast<const sockaddr_in *>(address);
      return IQKType::AutoRelease(new IPv4Addr(v4->sin_addr, ntohs(v4->sin_port)));
    }
    case AF_INET6: {
      if (length < sizeof(sockaddr_in6)) base::QKIllegalArgument::Throw("Bad inet address");
      const sockaddr_in6 *v6 = reinterpret_cast<const sockaddr_in6 *>(address);
      return IQKType::AutoRelease(new IPv6Addr(v6->sin6_addr, ntohs(v6->sin6_port)));
    }
    default:
      base::QKIllegalArgument::Throw("Bad inet address family: %d",
                                     static_cast<int>(address->sa_family));
  }
}

}  // namespace net
}  // namespace qkfoundation
