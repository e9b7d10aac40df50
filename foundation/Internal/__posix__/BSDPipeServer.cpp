#include "__posix__/BSDPipeServer.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "__posix__/BSDNamedPipe.h"
#include "__posix__/Bsd.h"
#include "__posix__/UnixSocketAddress.h"
#include "base/QKAssert.h"
#include "base/QKExceptions.h"
#include "data/IQKString.h"
#include "system/PosixError.h"
#include "thread/QKSynchronized.h"

namespace qkfoundation {
namespace io {

using base::QKRef;
using data::IQKString;
using net::Bsd;

namespace {

constexpr int kBacklog = 5;
// Only the server's own user may connect (connecting needs write access).
constexpr mode_t kSocketMode = 0600;

}  // namespace

IQKPipeServer *IQKPipeServer::StreamServer(IQKString *name) {
  return StreamServer(name, 0, 0);
}

IQKPipeServer *IQKPipeServer::StreamServer(IQKString *name, int sendBufferSize,
                                           int receiveBufferSize) {
  base::QKAssert::CheckNotNull(name);
  if (sendBufferSize < 0) base::QKIllegalArgument::Throw("sendBufferSize < 0");
  if (receiveBufferSize < 0) base::QKIllegalArgument::Throw("recvBufferSize < 0");
  return IQKType::AutoRelease(new BSDPipeServer(name, sendBufferSize, receiveBufferSize));
}

IQKPipeServer *IQKPipeServer::RecreateStreamServer(IQKString *name, int sendBufferSize,
                                                   int receiveBufferSize) {
  return StreamServer(name, sendBufferSize, receiveBufferSize);
}

IQKPipeServer *IQKPipeServer::MsgServer(IQKString *) {
  base::QKNotYetImplemented::Throw(
      "static qkfoundation::io::IQKPipeServer *qkfoundation::io::IQKPipeServer::MsgServer("
      "qkfoundation::data::IQKString *)");
}

IQKPipeServer *IQKPipeServer::MsgServer(IQKString *, int, int) {
  base::QKNotYetImplemented::Throw(
      "static qkfoundation::io::IQKPipeServer *qkfoundation::io::IQKPipeServer::MsgServer("
      "qkfoundation::data::IQKString *, int, int)");
}

BSDPipeServer::BSDPipeServer(IQKString *name, int sendBufferSize, int receiveBufferSize)
    : address_(QKUnixSocketAddress(name)) {
  // From here on a failure closes the socket with the member.
  socket_.Reset(Bsd::Socket(AF_UNIX, SOCK_STREAM, 0));
  int fd = socket_.Get();
  Bsd::Bind(fd, reinterpret_cast<const sockaddr *>(&address_), sizeof address_);
  try {
    // Nobody can connect before listen, so the mode is in place in time.
    if (::chmod(address_.sun_path, kSocketMode) == -1) {
      int code = errno;
      system::PosixError::Throw(code, "chmod('%s', %d) failed", address_.sun_path,
                                static_cast<int>(kSocketMode));
    }
    if (sendBufferSize > 0) socket_.SetIntOption(SOL_SOCKET, SO_SNDBUF, sendBufferSize);
    if (receiveBufferSize > 0) socket_.SetIntOption(SOL_SOCKET, SO_RCVBUF, receiveBufferSize);
    int on = 1;
    Bsd::SetSockOpt(fd, SOL_SOCKET, Bsd::kSoNoSigPipe, &on, sizeof on);
    Bsd::Listen(fd, kBacklog);
  } catch (...) {
    ::unlink(address_.sun_path);  // the file that bind made
    throw;
  }
}

BSDPipeServer::~BSDPipeServer() {
  Close();
}

IQKNamedPipe *BSDPipeServer::Accept() {
  sockaddr_un peer;
  socklen_t length = sizeof peer;
  int fd = socket_.Accept(reinterpret_cast<sockaddr *>(&peer), &length);
  try {
    QKRef<IQKString> name = Bsd::CreateText(reinterpret_cast<const sockaddr *>(&address_));
    return IQKType::AutoRelease(new BSDNamedPipe(name, fd));
  } catch (...) {
    ::close(fd);
    throw;
  }
}

bool BSDPipeServer::IsOpen() {
  thread::QKSynchronized lock(this);
  return socket_.IsOpen();
}

void BSDPipeServer::Close() {
  thread::QKSynchronized lock(this);
  if (!socket_.IsOpen()) return;
  ::unlink(address_.sun_path);
  socket_.Close();
}

IQKString *BSDPipeServer::Name() {
  return Bsd::CreateText(reinterpret_cast<const sockaddr *>(&address_)).AutoRelease();
}

}  // namespace io
}  // namespace qkfoundation
