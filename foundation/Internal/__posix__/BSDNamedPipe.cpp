#include "__posix__/BSDNamedPipe.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "__linux__/QKCancelEvent.h"
#include "__linux__/QKPeerCredentials.h"
#include "__posix__/Bsd.h"
#include "__posix__/UnixSocketAddress.h"
#include "base/QKAssert.h"
#include "base/QKExceptions.h"
#include "data/IQKString.h"
#include "io/QKTimeOut.h"
#include "system/PosixError.h"
#include "system/QKSysError.h"

namespace qkfoundation {
namespace io {

using net::Bsd;
using system::PosixError;

namespace {

// Linux makes a connect to a local socket whose listen queue is full wait
// until the server accepts, where other systems refuse at once. The pipe
// waits that long at most, and fails with EAGAIN.
constexpr double kConnectBound = 1.0;

void SuppressSigPipe(int fd) {
  int on = 1;
  Bsd::SetSockOpt(fd, SOL_SOCKET, Bsd::kSoNoSigPipe, &on, sizeof on);
}

}  // namespace

IQKNamedPipe *IQKNamedPipe::StreamPipe(data::IQKString *name, Mode, int sendBufferSize,
                                       int receiveBufferSize) {
  base::QKAssert::CheckNotNull(name);
  return IQKType::AutoRelease(new BSDNamedPipe(name, sendBufferSize, receiveBufferSize));
}

IQKNamedPipe *IQKNamedPipe::StreamPipe(data::IQKString *name, Mode, int sendBufferSize,
                                       int receiveBufferSize, posix::QKCancelEvent *cancel) {
  base::QKAssert::CheckNotNull(name);
  return IQKType::AutoRelease(new BSDNamedPipe(name, sendBufferSize, receiveBufferSize,
                                               cancel ? cancel->Descriptor() : -1));
}

IQKNamedPipe *IQKNamedPipe::MsgPipe(data::IQKString *) {
  base::QKNotYetImplemented::Throw(
      "static qkfoundation::io::IQKNamedPipe *qkfoundation::io::IQKNamedPipe::MsgPipe("
      "qkfoundation::data::IQKString *)");
}

BSDNamedPipe::BSDNamedPipe(data::IQKString *name, int sendBufferSize, int receiveBufferSize,
                           int cancel)
    : name_(name) {
  sockaddr_un address = QKUnixSocketAddress(name);
  // From here on a failure closes the socket with the member.
  socket_.Reset(Bsd::Socket(AF_UNIX, SOCK_STREAM, 0));
  int fd = socket_.Get();
  Bsd::Connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address, kConnectBound,
               cancel);
  if (sendBufferSize > 0) socket_.SetIntOption(SOL_SOCKET, SO_SNDBUF, sendBufferSize);
  if (receiveBufferSize > 0) socket_.SetIntOption(SOL_SOCKET, SO_RCVBUF, receiveBufferSize);
  SuppressSigPipe(fd);
  CheckPeer(fd);
}

BSDNamedPipe::BSDNamedPipe(data::IQKString *name, int fd) : name_(name) {
  SuppressSigPipe(fd);
  socket_.Reset(fd);
}

void BSDNamedPipe::CheckPeer(int fd) {
  uid_t peer = 0;
  if (!posix::QKPeerUserId(fd, peer)) {
    int code = errno;
    PosixError::Throw(PosixError::Data{fd}, code, "getsockopt(<%s>) failed",
                      "SOL_SOCKET/SO_PEERCRED");
  }
  if (peer != ::geteuid()) {
    PosixError::Throw(PosixError::Data{fd}, EACCES, "connect(%@) failed",
                      static_cast<IQKType *>(name_.Get()));
  }
}

void BSDNamedPipe::HandleIOException(const system::QKSysError &e) {
  if (!net::BsdSocket::IsTimeOut(e)) return;
  Close();
  QKTimeOut::Throw("Pipe operation timed out");
}

std::size_t BSDNamedPipe::Read(void *buffer, std::size_t count) {
  try {
    return socket_.Recv(buffer, count);
  } catch (system::QKSysError &e) {
    HandleIOException(e);
    throw;
  }
}

std::size_t BSDNamedPipe::Write(const void *buffer, std::size_t count) {
  try {
    return socket_.Send(buffer, count);
  } catch (system::QKSysError &e) {
    HandleIOException(e);
    throw;
  }
}

void BSDNamedPipe::Close() {
  socket_.Close();
}

int BSDNamedPipe::OSHandle() {
  return socket_.Get();
}

int BSDNamedPipe::GetChannelId() {
  return socket_.Get();
}

qk_time_interval_t BSDNamedPipe::GetTimeout() {
  return socket_.GetTimeout();
}

IQKTimeoutChannel *BSDNamedPipe::SetTimeout(qk_time_interval_t seconds) {
  socket_.SetTimeout(seconds);
  return this;
}

int BSDNamedPipe::SendBufferSize() {
  return socket_.GetIntOption(SOL_SOCKET, SO_SNDBUF);
}

IQKNamedPipe *BSDNamedPipe::SendBufferSize(int size) {
  socket_.SetIntOption(SOL_SOCKET, SO_SNDBUF, size);
  return this;
}

int BSDNamedPipe::ReceiveBufferSize() {
  return socket_.GetIntOption(SOL_SOCKET, SO_RCVBUF);
}

IQKNamedPipe *BSDNamedPipe::ReceiveBufferSize(int size) {
  socket_.SetIntOption(SOL_SOCKET, SO_RCVBUF, size);
  return this;
}

data::IQKString *BSDNamedPipe::Name() {
  return name_.Get();
}

}  // namespace io
}  // namespace qkfoundation
