#pragma once

#include "io/IQKTimeoutChannel.h"

namespace qkfoundation {
namespace net {
class IQKInetAddr;

// A stream channel over a connected internet socket.
class IQKSocketChannel : public io::IQKTimeoutChannel {
 public:
  // The socket's own and its peer's address, autoreleased; PeerAddress is
  // null for a socket that has no peer.
  virtual IQKInetAddr *LocalAddress() = 0;
  virtual IQKInetAddr *PeerAddress() = 0;
  virtual void ShutdownInput() = 0;
  virtual void ShutdownOutput() = 0;
  // The socket-option wrappers on the descriptor.
  virtual void SetSockOpt(int level, int option, const void *value, int length) = 0;
  virtual void GetSockOpt(int level, int option, void *value, int &length) = 0;

  // SO_RCVBUF, SO_SNDBUF (Linux reads back double what was set) and
  // SO_ERROR as 4-byte integers.
  int GetReceiveBufferSize();
  void SetReceiveBufferSize(int size);
  int GetSendBufferSize();
  void SetSendBufferSize(int size);
  int GetSoError();
  // Not implemented: each throws QKNotYetImplemented.
  int GetSoTimeout();
  void SetSoTimeout(int timeout);
  int GetSoLinger();
  void SetSoLinger(bool on, int seconds);

 protected:
  int GetIntOption(int level, int option);
  void SetIntOption(int level, int option, int value);
};

}  // namespace net
}  // namespace qkfoundation
