#pragma once

#include "__posix__/BsdSocket.h"
#include "net/IQKTcpSocket.h"

namespace qkfoundation {
namespace system {
class QKSysError;
}  // namespace system

namespace net {

// The address a TCP socket is bound to (getsockname), autoreleased; for the
// channel and the listener alike.
IQKInetAddr *BoundAddress(BsdSocket &socket);

class TcpChannel : public IQKTcpSocket {
 public:
  // Not connected.
  TcpChannel() = default;
  // Over the accepted descriptor `fd`, which the channel takes over.
  explicit TcpChannel(int fd) { socket_.Reset(fd); }

  std::size_t Read(void *buffer, std::size_t count) override;
  std::size_t Write(const void *buffer, std::size_t count) override;
  void Flush() override {}
  void Close() override;
  int OSHandle() override;
  qk_time_interval_t GetTimeout() override;
  IQKTimeoutChannel *SetTimeout(qk_time_interval_t seconds) override;

  IQKInetAddr *LocalAddress() override;
  IQKInetAddr *PeerAddress() override;
  void ShutdownInput() override;
  void ShutdownOutput() override;
  void SetSockOpt(int level, int option, const void *value, int length) override;
  void GetSockOpt(int level, int option, void *value, int &length) override;

  void Connect(data::IQKString *host, int port) override;
  void Connect(IQKInetAddr *address) override;
  bool GetTcpNoDelay() override;
  void SetTcpNoDelay(bool on) override;

 private:
  // On a blocking socket an expired time-out closes the channel and throws
  // QKTimeOut "Socket operation timed out"; otherwise it returns, and the
  // caller rethrows.
  void HandleIOException(const system::QKSysError &e);

  BsdSocket socket_;
};

}  // namespace net
}  // namespace qkfoundation
