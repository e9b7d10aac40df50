#pragma once

#include "base/QKRef.h"
#include "ncomm/INCChannelFactory.h"

namespace qkfoundation {
namespace data {
class IQKMutableList;
}  // namespace data
namespace net {
class IQKTcpServer;
class IQKTcpSocket;
}  // namespace net

namespace ncomm {
class AcceptDeadline;

// Starts the agent with "-port", a free loopback port and the configured
// arguments, and accepts the agent's TCP connection back on that port: the
// first one from a process of this process's user.
class PoolLauncher : public INCChannelFactory {
 public:
  // Arguments checked by INCChannelFactory::PoolLauncher. The agent has
  // `acceptTimeout` seconds to connect back.
  PoolLauncher(data::IQKString *executable, data::IQKList *arguments,
               qk_time_interval_t acceptTimeout = kDefaultLaunchTimeout);
  ~PoolLauncher() override;

  // `startOnly` is ignored. After a Cancel: QKIllegalState "Agent launch
  // cancelled".
  io::IQKTimeoutChannel *Connect(bool startOnly) override;
  // Closes the listeners of the Connect calls in progress, which ends their
  // accepts; the agents they started keep running.
  void Cancel() override;

 protected:
  // Starts the agent (IQKProcess::Detach).
  virtual void StartAgent(data::IQKList *arguments);

 private:
  // The first connection whose other end belongs to this process's
  // (effective) user; others are closed.
  static net::IQKTcpSocket *AcceptOwnUser(net::IQKTcpServer *server);
  // Lists a Connect's accept bound, for Cancel, while it is in scope.
  class Listed;

  base::QKRef<data::IQKString> executable_;
  base::QKRef<data::IQKList> arguments_;
  const qk_time_interval_t acceptTimeout_;
  // The accept bounds of the Connect calls in progress, under the launcher's
  // monitor (which no Connect holds while it waits).
  base::QKRef<data::IQKMutableList> accepting_;
};

}  // namespace ncomm
}  // namespace qkfoundation
