#pragma once

#include "base/IQKType.h"

namespace qkfoundation {
namespace io {
class IQKTimeoutChannel;
}  // namespace io

namespace ncomm {
class INCChannelFactory;
class INCListener;
class INCRequest;
class INCResult;

// The client side of request/response conversations with a peer, over a
// pool of connections that a channel factory opens. Requests run on the
// calling thread; requests of several threads run on different connections.
class INCService : public IQKType {
 public:
  // Runs the request to its end: the result (autoreleased), or the peer's
  // error as NCException, or the failure of the connection.
  virtual INCResult *Execute(INCRequest *request) = 0;
  // The same; `listener` receives the progress reports.
  virtual INCResult *Execute(INCRequest *request, INCListener &listener) = 0;
  // True until Dispose.
  virtual bool IsValid() = 0;
  // Closes the pool and returns when every connection is closed. `force`
  // also closes the connections in use, so their requests fail at once;
  // otherwise it waits for them to end.
  virtual void Dispose(bool force) = 0;

  // An autoreleased service with at most `maxConnections` (at least 1)
  // connections, each serving at most `maxRequests` requests (0: no limit).
  static INCService *Service(INCChannelFactory *factory, int maxConnections, int maxRequests);
  // A service over one connected channel.
  static INCService *Service(io::IQKTimeoutChannel *channel);
};

}  // namespace ncomm
}  // namespace qkfoundation
