#include "__posix__/BsdSocket.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "__posix__/Bsd.h"
#include "base/QKExceptions.h"
#include "system/PosixError.h"
#include "system/QKSysError.h"

namespace qkfoundation {
namespace net {

namespace {

int Clamp(std::size_t count) {
  return count > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(count);
}

// Runs `call` again for as long as it fails with EINTR.
template <class Call>
auto Restarting(Call call) -> decltype(call()) {
  for (;;) {
    try {
      return call();
    } catch (system::QKSysError &e) {
      if (e.Code() != EINTR) throw;
    }
  }
}

}  // namespace

BsdSocket::Use::Use(BsdSocket &socket) : socket_(socket) {
  std::lock_guard<std::mutex> lock(socket_.mutex_);
  fd_ = socket_.fd_;
  ++socket_.users_;
}

BsdSocket::Use::~Use() {
  std::lock_guard<std::mutex> lock(socket_.mutex_);
  if (--socket_.users_ > 0) return;
  for (int fd : socket_.closing_) ::close(fd);
  socket_.closing_.clear();
}

BsdSocket::~BsdSocket() {
  if (fd_ >= 0) ::close(fd_);
  for (int fd : closing_) ::close(fd);
}

int BsdSocket::Get() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return fd_;
}

void BsdSocket::Reset(int fd) noexcept {
  std::lock_guard<std::mutex> lock(mutex_);
  int old = fd_;
  fd_ = fd;
  timeout_ = -1;
  if (old < 0) return;
  if (users_ == 0) {
    ::close(old);
    return;
  }
  // Ends the operations blocked on it; they close it as the last one leaves.
  ::shutdown(old, SHUT_RDWR);
  try {
    closing_.push_back(old);
  } catch (...) {
    ::close(old);  // no room to defer: close at once rather than leak
  }
}

void BsdSocket::Close() noexcept {
  Reset(-1);
}

std::size_t BsdSocket::Recv(void *buffer, std::size_t count) {
  Use use(*this);
  return Restarting(
      [&] { return static_cast<std::size_t>(Bsd::Recv(use.Fd(), buffer, Clamp(count), 0)); });
}

std::size_t BsdSocket::Send(const void *buffer, std::size_t count) {
  Use use(*this);
  return Restarting(
      [&] { return static_cast<std::size_t>(Bsd::Send(use.Fd(), buffer, Clamp(count), 0)); });
}

int BsdSocket::Accept(sockaddr *address, socklen_t *length) {
  Use use(*this);
  const socklen_t room = *length;
  return Restarting([&] {
    *length = room;
    return Bsd::Accept(use.Fd(), address, length);
  });
}

double BsdSocket::GetTimeout() {
  Use use(*this);
  double seconds = 0;
  Bsd::GetSockOpt(use.Fd(), SOL_SOCKET, SO_RCVTIMEO, seconds);
  return seconds;
}

void BsdSocket::SetTimeout(double seconds) {
  if (seconds < 0) base::QKIllegalArgument::Throw("timeout < 0");
  Use use(*this);
  // Under the lock, so that the remembered time-out is the one the descriptor
  // has even when two threads set it at once; setsockopt does not block.
  std::lock_guard<std::mutex> lock(mutex_);
  if (use.Fd() >= 0 && use.Fd() == fd_ && timeout_ == seconds) return;
  timeout_ = -1;
  Bsd::SetSockOpt(use.Fd(), SOL_SOCKET, SO_SNDTIMEO, seconds);
  Bsd::SetSockOpt(use.Fd(), SOL_SOCKET, SO_RCVTIMEO, seconds);
  if (use.Fd() == fd_) timeout_ = seconds;
}

int BsdSocket::GetIntOption(int level, int option) {
  Use use(*this);
  int value = 0;
  socklen_t length = sizeof value;
  Bsd::GetSockOpt(use.Fd(), level, option, &value, &length);
  return value;
}

bool BsdSocket::IsTimeOut(const system::QKSysError &e) {
  return std::strcmp(e.Domain(), system::PosixError::kDomain) == 0 &&
         (e.Code() == EAGAIN || e.Code() == EWOULDBLOCK);
}

void BsdSocket::SetIntOption(int level, int option, int value) {
  Use use(*this);
  Bsd::SetSockOpt(use.Fd(), level, option, &value, sizeof value);
}

}  // namespace net
}  // namespace qkfoundation
