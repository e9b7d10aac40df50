#pragma once

#include "__posix__/BsdSocket.h"
#include "base/QKRef.h"
#include "io/IQKNamedPipe.h"

namespace qkfoundation {
namespace system {
class QKSysError;
}  // namespace system

namespace io {

// The named pipe over a local stream socket.
class BSDNamedPipe : public IQKNamedPipe {
 public:
  // Connects to the socket at the path `name`; see IQKNamedPipe::StreamPipe.
  // A readable `cancel` descriptor (-1: none) ends the connect.
  BSDNamedPipe(data::IQKString *name, int sendBufferSize, int receiveBufferSize, int cancel = -1);
  // Over the accepted descriptor `fd`, which the pipe takes over once built
  // (a failure leaves it to the caller).
  BSDNamedPipe(data::IQKString *name, int fd);

  std::size_t Read(void *buffer, std::size_t count) override;
  std::size_t Write(const void *buffer, std::size_t count) override;
  void Flush() override {}
  void Close() override;
  int OSHandle() override;
  // The descriptor, so that end-of-file reports name it.
  int GetChannelId() override;
  qk_time_interval_t GetTimeout() override;
  IQKTimeoutChannel *SetTimeout(qk_time_interval_t seconds) override;

  int SendBufferSize() override;
  IQKNamedPipe *SendBufferSize(int size) override;
  int ReceiveBufferSize() override;
  IQKNamedPipe *ReceiveBufferSize(int size) override;
  data::IQKString *Name() override;

 private:
  // The peer must run under the effective user id of this process.
  void CheckPeer(int fd);
  // An expired time-out closes the pipe and throws QKTimeOut "Pipe operation
  // timed out"; for any other error it returns, and the caller rethrows.
  void HandleIOException(const system::QKSysError &e);

  base::QKRef<data::IQKString> name_;
  net::BsdSocket socket_;
};

}  // namespace io
}  // namespace qkfoundation
