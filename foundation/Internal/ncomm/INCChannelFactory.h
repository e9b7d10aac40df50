#pragma once

#include "base/IQKType.h"
#include "base/QKTime.h"

namespace qkfoundation {
namespace data {
class IQKList;
class IQKString;
}  // namespace data
namespace io {
class IQKTimeoutChannel;
}  // namespace io
namespace net {
class IQKInetAddr;
}  // namespace net

namespace ncomm {

// Where the request service gets each new connected channel from.
class INCChannelFactory : public IQKType {
 public:
  // The launch time-out of the short AgentLauncher form, and how long the
  // pool launcher waits for its agent to connect back.
  static constexpr qk_time_interval_t kDefaultLaunchTimeout = 120.0;

  // A new connected channel, borrowed (autoreleased, or kept by the
  // factory), or an exception. `startOnly` asks a launching factory only to
  // start its agent; it then returns null.
  virtual io::IQKTimeoutChannel *Connect(bool startOnly) = 0;
  // Ends, with a failure, the waits of the Connect calls now in progress
  // (a pipe's connect to a full listen queue, the agent launcher's attempts
  // and polling, the pool launcher's accept), so that a forced Dispose of
  // the service is not held by them; a Connect that begins later waits as
  // usual. The other plain factories have nothing to end. Never throws, and
  // never waits for a Connect: the service calls it under its own monitor.
  virtual void Cancel() {}

  // Unix-domain stream connections to `path`.
  static INCChannelFactory *PipeFactory(data::IQKString *path);
  // TCP connections to `address`.
  static INCChannelFactory *SocketFactory(net::IQKInetAddr *address);
  // Tries `inner`; when it cannot connect, starts `executable` detached with
  // `arguments` and retries for `timeout` seconds (above 0, else
  // QKIllegalArgument "Bad timeout value: %f").
  static INCChannelFactory *AgentLauncher(data::IQKString *executable, data::IQKList *arguments,
                                          INCChannelFactory *inner, qk_time_interval_t timeout);
  // No arguments, kDefaultLaunchTimeout.
  static INCChannelFactory *AgentLauncher(data::IQKString *executable, INCChannelFactory *inner);
  // Starts `executable` with "-port", a loopback port and `arguments`, and
  // accepts the agent's TCP connection back on that port (one from a
  // process of this process's user; others are closed).
  static INCChannelFactory *PoolLauncher(data::IQKString *executable, data::IQKList *arguments);
  // All factories are autoreleased; null arguments throw QKNullPtr.
};

}  // namespace ncomm
}  // namespace qkfoundation
