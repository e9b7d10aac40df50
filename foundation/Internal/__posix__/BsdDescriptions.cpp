// The descriptive names that the socket wrappers' messages use.

#include <arpa/inet.h>
#include <sys/un.h>

#include <cstring>

#include "__posix__/Bsd.h"
#include "data/IQKEncoding.h"
#include "data/IQKString.h"

namespace qkfoundation {
namespace net {

using base::QKRef;
using data::IQKString;

// A null address and a family without a case both yield the empty string, so a message can be
// built from whatever address a call was given.
QKRef<IQKString> Bsd::CreateText(const sockaddr *address) {
  if (!address) return QKRef<IQKString>(IQKString::String());
  switch (address->sa_family) {
    case AF_UNSPEC:
      return IQKString::CreateWithFormat("<AF_UNSPEC>");
    case AF_UNIX: {
      const sockaddr_un *local = reinterpret_cast<const sockaddr_un *>(address);
      // A path that fills sun_path has no terminator, so the search stops at the array's end. A
      // name whose first byte is NUL, as in Linux's abstract namespace, comes out empty.
      std::size_t length = strnlen(local->sun_path, sizeof local->sun_path);
      return IQKString::Create(local->sun_path, length, data::IQKEncoding::UTF8());
    }
    case AF_INET: {
      const sockaddr_in *v4 = reinterpret_cast<const sockaddr_in *>(address);
      const unsigned char *b = reinterpret_cast<const unsigned char *>(&v4->sin_addr);
      return IQKString::CreateWithFormat("%d.%d.%d.%d : %d", b[0], b[1], b[2], b[3],
                                         ntohs(v4->sin_port));
    }
    case AF_INET6: {
      const sockaddr_in6 *v6 = reinterpret_cast<const sockaddr_in6 *>(address);
      const unsigned char *b = v6->sin6_addr.s6_addr;
      unsigned g[8];
      // Joins two bytes, high one first: 0x20 and 0x01 give 2001. Zero groups are written out, so
      // the loopback address reads 0:0:0:0:0:0:0:1.
      for (int i = 0; i < 8; ++i) g[i] = (b[2 * i] << 8) | b[2 * i + 1];
      return IQKString::CreateWithFormat("%X:%X:%X:%X:%X:%X:%X:%X : %d", g[0], g[1], g[2], g[3],
                                         g[4], g[5], g[6], g[7], ntohs(v6->sin6_port));
    }
    default:
      return QKRef<IQKString>(IQKString::String());
  }
}

IQKString *Bsd::ToString(const sockaddr *address, socklen_t) {
  return CreateText(address).AutoRelease();
}

const char *Bsd::OptDesc(int level, int option) {
  // Option numbers are unique only within a level; without this test a TCP option could get the
  // name of a socket option with the same number.
  if (level != SOL_SOCKET) return nullptr;
  // The class declares this constant without its value, so it cannot be a case label below.
  if (option == kSoNoSigPipe) return "SOL_SOCKET/SO_NOSIGPIPE";
  switch (option) {
    case SO_SNDBUF:
      return "SOL_SOCKET/SO_SNDBUF";
    case SO_RCVBUF:
      return "SOL_SOCKET/SO_RCVBUF";
    case SO_SNDTIMEO:
      return "SOL_SOCKET/SO_SNDTIMEO";
    case SO_RCVTIMEO:
      return "SOL_SOCKET/SO_RCVTIMEO";
    case SO_ERROR:
      return "SOL_SOCKET/SO_ERROR";
    case SO_TYPE:
      return "SOL_SOCKET/SO_TYPE";
    default:
      return nullptr;
  }
}

const char *Bsd::DomainDesc(int domain) {
  switch (domain) {
    case AF_UNSPEC:
      return "AF_UNSPEC";
    case AF_UNIX:
      return "AF_UNIX";
    case AF_INET:
      return "AF_INET";
    case AF_INET6:
      return "AF_INET6";
    default:
      return "<unknown>";
  }
}

const char *Bsd::TypeDesc(int type) {
  // Compares the whole value, so a type combined with SOCK_CLOEXEC or SOCK_NONBLOCK gives
  // "<unknown>".
  switch (type) {
    case SOCK_STREAM:
      return "SOCK_STREAM";
    case SOCK_DGRAM:
      return "SOCK_DGRAM";
    default:
      return "<unknown>";
  }
}

}  // namespace net
}  // namespace qkfoundation
