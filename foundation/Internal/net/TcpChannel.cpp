#include "net/TcpChannel.h"

#include <cstdio>

#include "__posix__/Bsd.h"
#include "base/IQKException.h"
#include "base/QKAssert.h"
#include "base/QKExceptions.h"
#include "data/IQKString.h"
#include "io/QKTimeOut.h"
#include "net/IQKInetAddr.h"
#include "system/QKSysError.h"
#include "thread/QKSynchronized.h"

namespace qkfoundation {
namespace net {

namespace {

void SuppressSigPipe(int fd) {
  int on = 1;
  Bsd::SetSockOpt(fd, SOL_SOCKET, Bsd::kSoNoSigPipe, &on, sizeof on);
}

bool IsBlocking(int fd) {
  try {
    return !Bsd::IsNonBlocking(fd);
  } catch (base::IQKException &) {
    return false;  // closed meanwhile: the error passes as it is
  }
}

// Gives the resolved list back on every path.
class AddressList {
 public:
  explicit AddressList(addrinfo *list) : list_(list) {}
  ~AddressList() { Bsd::FreeAddrInfo(list_); }
  AddressList(const AddressList &) = delete;
  AddressList &operator=(const AddressList &) = delete;
  addrinfo *First() const { return list_; }

 private:
  addrinfo *list_;
};

}  // namespace

IQKTcpSocket *IQKTcpSocket::Socket() {
  return IQKType::AutoRelease(new TcpChannel());
}

IQKTcpSocket *IQKTcpSocket::Socket(data::IQKString *host, int port) {
  IQKTcpSocket *channel = Socket();
  channel->Connect(host, port);
  return channel;
}

IQKTcpSocket *IQKTcpSocket::Socket(IQKInetAddr *address) {
  IQKTcpSocket *channel = Socket();
  channel->Connect(address);
  return channel;
}

base::QKRef<IQKTcpSocket> IQKTcpSocket::Create() {
  return base::QKAdopt<IQKTcpSocket>(new TcpChannel());
}

void TcpChannel::HandleIOException(const system::QKSysError &e) {
  if (!BsdSocket::IsTimeOut(e) || !IsBlocking(socket_.Get())) return;
  Close();
  io::QKTimeOut::Throw("Socket operation timed out");
}

std::size_t TcpChannel::Read(void *buffer, std::size_t count) {
  try {
    return socket_.Recv(buffer, count);
  } catch (system::QKSysError &e) {
    HandleIOException(e);
    throw;
  }
}

std::size_t TcpChannel::Write(const void *buffer, std::size_t count) {
  try {
    return socket_.Send(buffer, count);
  } catch (system::QKSysError &e) {
    HandleIOException(e);
    throw;
  }
}

void TcpChannel::Close() {
  socket_.Close();
}

int TcpChannel::OSHandle() {
  return socket_.Get();
}

qk_time_interval_t TcpChannel::GetTimeout() {
  return socket_.GetTimeout();
}

io::IQKTimeoutChannel *TcpChannel::SetTimeout(qk_time_interval_t seconds) {
  socket_.SetTimeout(seconds);
  return this;
}

IQKInetAddr *BoundAddress(BsdSocket &socket) {
  sockaddr_storage address = {};
  socklen_t length = sizeof address;
  {
    BsdSocket::Use use(socket);
    Bsd::GetSockName(use.Fd(), reinterpret_cast<sockaddr *>(&address), &length);
  }
  return IQKInetAddr::InetAddr(reinterpret_cast<const sockaddr *>(&address), length);
}

IQKInetAddr *TcpChannel::LocalAddress() {
  return BoundAddress(socket_);
}

IQKInetAddr *TcpChannel::PeerAddress() {
  sockaddr_storage address = {};
  socklen_t length = sizeof address;
  {
    BsdSocket::Use use(socket_);
    if (!Bsd::GetPeerName(use.Fd(), reinterpret_cast<sockaddr *>(&address), &length)) {
      return nullptr;
    }
  }
  return IQKInetAddr::InetAddr(reinterpret_cast<const sockaddr *>(&address), length);
}

void TcpChannel::ShutdownInput() {
  BsdSocket::Use use(socket_);
  Bsd::Shutdown(use.Fd(), SHUT_RD);
}

void TcpChannel::ShutdownOutput() {
  BsdSocket::Use use(socket_);
  Bsd::Shutdown(use.Fd(), SHUT_WR);
}

void TcpChannel::SetSockOpt(int level, int option, const void *value, int length) {
  base::QKAssert::CheckSize(length);
  BsdSocket::Use use(socket_);
  Bsd::SetSockOpt(use.Fd(), level, option, value, static_cast<socklen_t>(length));
}

void TcpChannel::GetSockOpt(int level, int option, void *value, int &length) {
  base::QKAssert::CheckSize(length);
  socklen_t room = static_cast<socklen_t>(length);
  BsdSocket::Use use(socket_);
  Bsd::GetSockOpt(use.Fd(), level, option, value, &room);
  length = static_cast<int>(room);
}

void TcpChannel::Connect(data::IQKString *host, int port) {
  thread::QKSynchronized lock(this);
  base::QKAssert::CheckNotNull(host);
  if (port < 0 || port > 65535) base::QKIllegalArgument::Throw("Bad port: %d", port);
  if (socket_.IsOpen()) base::QKIllegalArgument::Throw("Already connected");
  char service[16];
  std::snprintf(service, sizeof service, "%d", port);
  addrinfo hints = {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  AddressList list(Bsd::GetAddrInfo(host->UTF8String(), service, &hints));
  for (addrinfo *entry = list.First(); entry; entry = entry->ai_next) {
    int fd = -1;
    try {
      fd = Bsd::Socket(entry->ai_family, entry->ai_socktype, entry->ai_protocol);
      Bsd::Connect(fd, entry->ai_addr, entry->ai_addrlen);
    } catch (base::IQKException &) {
      if (fd >= 0) Bsd::TryClose(fd);
      if (!entry->ai_next) throw;
      continue;
    }
    socket_.Reset(fd);
    SuppressSigPipe(fd);
    return;
  }
}

void TcpChannel::Connect(IQKInetAddr *address) {
  thread::QKSynchronized lock(this);
  base::QKAssert::CheckNotNull(address);
  int fd = Bsd::Socket(address->Family(), SOCK_STREAM, 0);
  try {
    Bsd::Connect(fd, address->SockAddr(), address->AddrLen());
  } catch (...) {
    Bsd::TryClose(fd);
    throw;
  }
  socket_.Reset(fd);
  SuppressSigPipe(fd);
}

bool TcpChannel::GetTcpNoDelay() {
  return socket_.GetIntOption(IPPROTO_TCP, TCP_NODELAY) != 0;
}

void TcpChannel::SetTcpNoDelay(bool on) {
  socket_.SetIntOption(IPPROTO_TCP, TCP_NODELAY, on ? 1 : 0);
}

}  // namespace net
}  // namespace qkfoundation
