#pragma once

#include "base/QKRef.h"
#include "ncomm/INCChannelFactory.h"

namespace qkfoundation {
namespace net {
class IQKTcpServer;
class IQKTcpSocket;
}  // namespace net

namespace ncomm {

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

  // `startOnly` is ignored.
  io::IQKTimeoutChannel *Connect(bool startOnly) override;

 protected:
  // Starts the agent (IQKProcess::Detach).
  virtual void StartAgent(data::IQKList *arguments);

 private:
  // The first connection whose other end belongs to this process's
  // (effective) user; others are closed.
  static net::IQKTcpSocket *AcceptOwnUser(net::IQKTcpServer *server);

  base::QKRef<data::IQKString> executable_;
  base::QKRef<data::IQKList> arguments_;
  const qk_time_interval_t acceptTimeout_;
};

}  // namespace ncomm
}  // namespace qkfoundation
