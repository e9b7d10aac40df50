#pragma once

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "base/QKRef.h"

namespace qkfoundation {
namespace data {
class IQKString;
}  // namespace data

namespace net {

// Thin wrappers over the BSD socket calls. A failure throws the errno-mapped
// system error whose message names the call (connect and bind also the
// address, the option calls the option); the calls on a descriptor use
// PosixError's Data form, so EPIPE becomes QKEndOfFile carrying the
// descriptor as its channel id. No wrapper retries after EINTR. Every send
// suppresses SIGPIPE, and the option SO_NOSIGPIPE (kSoNoSigPipe) is accepted
// and does nothing, since Linux has no such option.
class Bsd {
 public:
  static const int kSoNoSigPipe;

  static int Socket(int domain, int type, int protocol);
  static void Bind(int fd, const sockaddr *address, socklen_t length);
  static void Listen(int fd, int backlog);
  // The new descriptor.
  static int Accept(int fd, sockaddr *address, socklen_t *length);
  static void Connect(int fd, const sockaddr *address, socklen_t length);
  // A connect that another thread can end: made without blocking, then a
  // wait on the socket and on `cancel` (a descriptor that becomes readable
  // to end the wait, also when it did before; -1 for none) for at most
  // `seconds`; a connect that succeeds or fails at once is not a wait. A listener whose queue
  // is full (EAGAIN, where a blocking connect would sleep in the kernel out
  // of reach) is tried again every kRetryPause until the time is up, then
  // fails with EAGAIN; a connect still in progress then fails with
  // ETIMEDOUT, a cancelled one with ECANCELED, each like Connect's failures
  // with the address. The descriptor's blocking mode is left as it was.
  static void Connect(int fd, const sockaddr *address, socklen_t length, double seconds,
                      int cancel);
  static constexpr double kRetryPause = 0.005;
  // The count sent; never raises SIGPIPE.
  static int Send(int fd, const void *buffer, int length, int flags);
  // The count received, 0 when the peer has closed.
  static int Recv(int fd, void *buffer, int length, int flags);
  static void GetSockName(int fd, sockaddr *address, socklen_t *length);
  // False when the socket is not connected (ENOTCONN).
  static bool GetPeerName(int fd, sockaddr *address, socklen_t *length);
  // Both return 0. SO_NOSIGPIPE reads back as 1.
  static int SetSockOpt(int fd, int level, int option, const void *value, socklen_t length);
  static int GetSockOpt(int fd, int level, int option, void *value, socklen_t *length);
  // Time options in seconds (SO_SNDTIMEO, SO_RCVTIMEO); 0 means none.
  static void SetSockOpt(int fd, int level, int option, double seconds);
  static int GetSockOpt(int fd, int level, int option, double &seconds);
  static bool IsNonBlocking(int fd);
  // The result of writing the status flags back.
  static int SetNonBlocking(int fd, bool on);
  // Whether normal data can be read within `seconds` (whole milliseconds;
  // below 0 waits without a limit).
  static bool CanRead(int fd, double seconds);
  static int Shutdown(int fd, int mode);
  static int Close(int fd);
  // True when closed; never throws.
  static bool TryClose(int fd) noexcept;
  // The resolved list, to be given back with FreeAddrInfo. A failure throws
  // a message that begins "getaddrinfo('%s', '%s') failed".
  static addrinfo *GetAddrInfo(const char *node, const char *service, const addrinfo *hints);
  static void FreeAddrInfo(addrinfo *list) noexcept;
  // Socket addresses with the port in network byte order and the rest zero.
  static sockaddr_in IPv4Addr(const in_addr &address, int port);
  static sockaddr_in6 IPv6Addr(const in6_addr &address, int port);
  static int LastError();
  [[noreturn]] static void Throw(const char *name, int code);
  [[noreturn]] static void Throw(int code, const char *format, ...);

  // The text of a socket address by its family, autoreleased: "<AF_UNSPEC>",
  // a local path, "%d.%d.%d.%d : %d", "%X:%X:%X:%X:%X:%X:%X:%X : %d", or the
  // empty string for any other family. `length` is not used.
  static data::IQKString *ToString(const sockaddr *address, socklen_t length);
  // The same as an owned reference.
  static base::QKRef<data::IQKString> CreateText(const sockaddr *address);
  // "SOL_SOCKET/SO_SNDBUF" and the like; null for an option without one.
  static const char *OptDesc(int level, int option);
  // "AF_UNIX" and the like, "<unknown>" for others.
  static const char *DomainDesc(int domain);
  // "SOCK_STREAM", "SOCK_DGRAM", "<unknown>" for others.
  static const char *TypeDesc(int type);
};

}  // namespace net
}  // namespace qkfoundation
