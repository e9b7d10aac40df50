#include "__posix__/Bsd.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "__linux__/QKNoSigPipe.h"
#include "__posix__/Posix.h"
#include "__posix__/PosixTime.h"
#include "base/QKVarArgs.h"
#include "data/IQKString.h"
#include "impl/UTF16Builder.h"
#include "system/PosixError.h"
#include "util/QKSaturate.h"

namespace qkfoundation {
namespace net {

using base::QKRef;
using data::IQKString;
using system::PosixError;

const int Bsd::kSoNoSigPipe = posix::kQKSoNoSigPipe;

namespace {

bool IsNoSigPipe(int level, int option) {
  return level == SOL_SOCKET && option == Bsd::kSoNoSigPipe;
}

// The failure of a call that names an address: "<call>(<address>) failed".
[[noreturn]] void ThrowWithAddress(int fd, const char *call, const sockaddr *address) {
  int code = errno;
  QKRef<IQKString> text = Bsd::CreateText(address);
  PosixError::Throw(PosixError::Data{fd}, code, "%s(%@) failed", call,
                    static_cast<IQKType *>(text.Get()));
}

[[noreturn]] void ThrowForOption(int fd, const char *call, int level, int option) {
  int code = errno;
  PosixError::Data data{fd};
  if (const char *name = Bsd::OptDesc(level, option)) {
    PosixError::Throw(data, code, "%s(<%s>) failed", call, name);
  }
  PosixError::Throw(data, code, "%s(level=%d, opt=%d) failed", call, level, option);
}

}  // namespace

int Bsd::Socket(int domain, int type, int protocol) {
  int fd = ::socket(domain, type, protocol);
  if (fd == -1) PosixError::Throw("socket");
  return fd;
}

void Bsd::Bind(int fd, const sockaddr *address, socklen_t length) {
  if (::bind(fd, address, length) == -1) ThrowWithAddress(fd, "bind", address);
}

void Bsd::Listen(int fd, int backlog) {
  if (::listen(fd, backlog) == -1) PosixError::Throw(PosixError::Data{fd}, "listen");
}

int Bsd::Accept(int fd, sockaddr *address, socklen_t *length) {
  int accepted = ::accept(fd, address, length);
  if (accepted == -1) PosixError::Throw(PosixError::Data{fd}, "accept");
  return accepted;
}

void Bsd::Connect(int fd, const sockaddr *address, socklen_t length) {
  if (::connect(fd, address, length) == -1) ThrowWithAddress(fd, "connect", address);
}

namespace {

using Clock = std::chrono::steady_clock;

// poll's time-out for what is left until `end`, in whole milliseconds
// rounded up, at most `most` seconds.
int PollMilliseconds(Clock::time_point end, double most) {
  double left = std::chrono::duration<double>(end - Clock::now()).count();
  if (left > most) left = most;
  if (!(left > 0)) return 0;
  return util::QKSaturateToInt32(std::ceil(left * 1000.0));
}

bool IsReadable(const pollfd &entry) {
  return entry.fd >= 0 && (entry.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

// The blocking mode of a descriptor, put back when the scope ends.
class NonBlockingScope {
 public:
  explicit NonBlockingScope(int fd) : fd_(fd), flags_(posix::Posix::Fcntl(fd, F_GETFL)) {
    if (!(flags_ & O_NONBLOCK)) posix::Posix::Fcntl(fd_, F_SETFL, flags_ | O_NONBLOCK);
  }
  ~NonBlockingScope() {
    if (!(flags_ & O_NONBLOCK)) (void)::fcntl(fd_, F_SETFL, flags_);
  }
  NonBlockingScope(const NonBlockingScope &) = delete;
  NonBlockingScope &operator=(const NonBlockingScope &) = delete;

 private:
  const int fd_;
  const int flags_;
};

[[noreturn]] void ConnectFailed(int fd, int code, const sockaddr *address) {
  errno = code;
  ThrowWithAddress(fd, "connect", address);
}

}  // namespace

void Bsd::Connect(int fd, const sockaddr *address, socklen_t length, double seconds,
                  int cancel) {
  const Clock::time_point end =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(
                         std::chrono::duration<double>(seconds > 0 ? seconds : 0));
  NonBlockingScope nonBlocking(fd);
  // Only the waits look at the cancel: a connect that succeeds or fails at
  // once reports that.
  for (;;) {
    if (::connect(fd, address, length) == 0) return;
    const int code = errno;
    if (code == EAGAIN) {
      // No event tells when the listener's queue has room: try again soon.
      if (Clock::now() >= end) ConnectFailed(fd, EAGAIN, address);
      pollfd cancelled = {cancel, POLLIN, 0};
      const int n = ::poll(&cancelled, 1, PollMilliseconds(end, kRetryPause));
      if (n == -1 && errno != EINTR) PosixError::Throw(PosixError::Data{fd}, "poll");
      if (n == 1 && IsReadable(cancelled)) ConnectFailed(fd, ECANCELED, address);
      continue;
    }
    if (code != EINPROGRESS && code != EINTR) ConnectFailed(fd, code, address);
    // Under way: the socket turns writable when it is done, either way.
    for (;;) {
      pollfd entries[2] = {{fd, POLLOUT, 0}, {cancel, POLLIN, 0}};
      const int n = ::poll(entries, 2, PollMilliseconds(end, 86400.0));
      if (n == -1) {
        if (errno == EINTR) continue;
        PosixError::Throw(PosixError::Data{fd}, "poll");
      }
      if (IsReadable(entries[1])) ConnectFailed(fd, ECANCELED, address);
      if (entries[0].revents != 0) break;
      if (Clock::now() >= end) ConnectFailed(fd, ETIMEDOUT, address);
    }
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == -1) {
      PosixError::Throw(PosixError::Data{fd}, "getsockopt");
    }
    if (error == 0) return;
    ConnectFailed(fd, error, address);
  }
}

int Bsd::Send(int fd, const void *buffer, int length, int flags) {
  ssize_t sent = posix::QKSendNoSigPipe(fd, buffer, static_cast<std::size_t>(length), flags);
  if (sent == -1) PosixError::Throw(PosixError::Data{fd}, "send");
  return static_cast<int>(sent);
}

namespace {

// How long a blocking recv on `fd` would wait for input, as poll's time-out
// (-1 for no bound, SO_RCVTIMEO rounded up to whole milliseconds); false when
// recv would not wait (a non-blocking descriptor) or either is unknown.
bool RecvWait(int fd, int *milliseconds) {
  const int status = ::fcntl(fd, F_GETFL);
  if (status == -1 || (status & O_NONBLOCK)) return false;
  timeval limit = {};
  socklen_t size = sizeof limit;
  if (::getsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, &size) == -1) return false;
  if (limit.tv_sec == 0 && limit.tv_usec == 0) {
    *milliseconds = -1;
    return true;
  }
  const double seconds = posix::TimeVal(limit).Seconds();
  *milliseconds = util::QKSaturateToInt32(std::ceil(seconds * 1000.0));
  return true;
}

}  // namespace

// A thread blocked in recv on a Unix stream socket is woken each time the
// peer reads what this end sent (room to write is announced to every waiter
// on the socket), only to find nothing and sleep again: on a request and
// reply that is one more wake-up and context switch per request. A thread
// waiting in poll for input sleeps through those. So a read that finds
// nothing waits in poll for as long as recv would have, then reads; when
// that wait cannot be had it is the plain blocking recv.
int Bsd::Recv(int fd, void *buffer, int length, int flags) {
  const std::size_t count = static_cast<std::size_t>(length);
  ssize_t received = ::recv(fd, buffer, count, flags | MSG_DONTWAIT);
  if (received == -1 && (errno == EAGAIN || errno == EWOULDBLOCK) && !(flags & MSG_DONTWAIT)) {
    int milliseconds = -1;
    int then = flags;
    if (RecvWait(fd, &milliseconds)) {
      pollfd entry = {fd, POLLIN, 0};
      // Timed out: recv reports it as its own time-out would (EAGAIN),
      // unless input came just then.
      if (::poll(&entry, 1, milliseconds) == 0) then |= MSG_DONTWAIT;
    }
    received = ::recv(fd, buffer, count, then);
  }
  if (received == -1) PosixError::Throw(PosixError::Data{fd}, "recv");
  return static_cast<int>(received);
}

void Bsd::GetSockName(int fd, sockaddr *address, socklen_t *length) {
  if (::getsockname(fd, address, length) == -1) {
    PosixError::Throw(PosixError::Data{fd}, "getsockname");
  }
}

bool Bsd::GetPeerName(int fd, sockaddr *address, socklen_t *length) {
  if (::getpeername(fd, address, length) == 0) return true;
  if (errno == ENOTCONN) return false;
  PosixError::Throw(PosixError::Data{fd}, "getpeername");
}

int Bsd::SetSockOpt(int fd, int level, int option, const void *value, socklen_t length) {
  if (IsNoSigPipe(level, option)) return 0;
  if (::setsockopt(fd, level, option, value, length) == -1) {
    ThrowForOption(fd, "setsockopt", level, option);
  }
  return 0;
}

int Bsd::GetSockOpt(int fd, int level, int option, void *value, socklen_t *length) {
  if (IsNoSigPipe(level, option)) {
    int on = 1;
    socklen_t n = *length < sizeof on ? *length : static_cast<socklen_t>(sizeof on);
    std::memcpy(value, &on, n);
    *length = n;
    return 0;
  }
  if (::getsockopt(fd, level, option, value, length) == -1) {
    ThrowForOption(fd, "getsockopt", level, option);
  }
  return 0;
}

void Bsd::SetSockOpt(int fd, int level, int option, double seconds) {
  posix::TimeVal time(seconds);
  SetSockOpt(fd, level, option, &time.Value(), sizeof(timeval));
}

int Bsd::GetSockOpt(int fd, int level, int option, double &seconds) {
  timeval time = {};
  socklen_t length = sizeof time;
  GetSockOpt(fd, level, option, &time, &length);
  seconds = posix::TimeVal(time).Seconds();
  return 0;
}

bool Bsd::IsNonBlocking(int fd) {
  return (posix::Posix::Fcntl(fd, F_GETFL) & O_NONBLOCK) != 0;
}

int Bsd::SetNonBlocking(int fd, bool on) {
  int flags = posix::Posix::Fcntl(fd, F_GETFL);
  flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  return posix::Posix::Fcntl(fd, F_SETFL, flags);
}

bool Bsd::CanRead(int fd, double seconds) {
  struct pollfd entry = {fd, POLLIN, 0};
  int milliseconds = seconds < 0 ? -1 : util::QKSaturateToInt32(seconds * 1000.0);
  int ready = ::poll(&entry, 1, milliseconds);
  if (ready == -1) PosixError::Throw(PosixError::Data{fd}, "poll");
  return ready > 0;
}

int Bsd::Shutdown(int fd, int mode) {
  if (::shutdown(fd, mode) == -1) PosixError::Throw(PosixError::Data{fd}, "shutdown");
  return 0;
}

int Bsd::Close(int fd) {
  if (::close(fd) == -1) PosixError::Throw(PosixError::Data{fd}, "close");
  return 0;
}

bool Bsd::TryClose(int fd) noexcept {
  return ::close(fd) == 0;
}

addrinfo *Bsd::GetAddrInfo(const char *node, const char *service, const addrinfo *hints) {
  addrinfo *list = nullptr;
  int result = ::getaddrinfo(node, service, hints, &list);
  if (result == 0) return list;
  const char *shownNode = node ? node : "(null)";
  const char *shownService = service ? service : "(null)";
  // The resolver's own codes are not errno values: a system failure is
  // reported by its errno, every other one by the resolver's code and text.
  if (result == EAI_SYSTEM) {
    int code = errno;
    PosixError::Throw(code, "getaddrinfo('%s', '%s') failed", shownNode, shownService);
  }
  QKRef<IQKString> message =
      IQKString::CreateWithFormat("getaddrinfo('%s', '%s') failed <%d: %s>", shownNode,
                                  shownService, result, ::gai_strerror(result));
  PosixError::Throw(message.Get(), result);
}

void Bsd::FreeAddrInfo(addrinfo *list) noexcept {
  if (list) ::freeaddrinfo(list);
}

sockaddr_in Bsd::IPv4Addr(const in_addr &address, int port) {
  sockaddr_in record;
  std::memset(&record, 0, sizeof record);
  record.sin_family = AF_INET;
  record.sin_port = htons(static_cast<uint16_t>(port));
  record.sin_addr = address;
  return record;
}

sockaddr_in6 Bsd::IPv6Addr(const in6_addr &address, int port) {
  sockaddr_in6 record;
  std::memset(&record, 0, sizeof record);
  record.sin6_family = AF_INET6;
  record.sin6_port = htons(static_cast<uint16_t>(port));
  record.sin6_addr = address;
  return record;
}

int Bsd::LastError() {
  return errno;
}

void Bsd::Throw(const char *name, int code) {
  PosixError::Throw(name, code);
}

void Bsd::Throw(int code, const char *format, ...) {
  QKRef<IQKString> message;
  QK_WITH_VARARGS(format, message = PosixError::CreateMessage(code, format, args));
  PosixError::Throw(message.Get(), code);
}

}  // namespace net
}  // namespace qkfoundation
