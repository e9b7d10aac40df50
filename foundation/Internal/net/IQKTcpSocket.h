#pragma once

#include "base/QKRef.h"
#include "net/IQKSocketChannel.h"

namespace qkfoundation {
namespace data {
class IQKString;
}  // namespace data

namespace net {

// A TCP stream channel. Reads and writes that run into the time-out close
// the channel and throw QKTimeOut; a write to a peer that has gone throws
// (never SIGPIPE). Close from another thread ends a Read or Write blocked on
// the channel.
class IQKTcpSocket : public IQKSocketChannel {
 public:
  // Under the channel's monitor: resolves `host` (any family, stream
  // sockets) and connects to the first address that accepts, in the order
  // the resolver gives; the last failure passes out. A null host throws
  // QKNullPtr, a port outside 0 to 65,535 QKIllegalArgument "Bad port: %d",
  // a connected channel QKIllegalArgument "Already connected".
  virtual void Connect(data::IQKString *host, int port) = 0;
  // Under the channel's monitor: connects a new socket to `address`; on
  // success a descriptor held before is closed. A null address throws
  // QKNullPtr.
  virtual void Connect(IQKInetAddr *address) = 0;
  // TCP_NODELAY.
  virtual bool GetTcpNoDelay() = 0;
  virtual void SetTcpNoDelay(bool on) = 0;

  // An unconnected channel, autoreleased.
  static IQKTcpSocket *Socket();
  // A channel connected with Connect, autoreleased.
  static IQKTcpSocket *Socket(data::IQKString *host, int port);
  static IQKTcpSocket *Socket(IQKInetAddr *address);
  // An unconnected channel, owned by the caller.
  static base::QKRef<IQKTcpSocket> Create();
};

}  // namespace net
}  // namespace qkfoundation
