#pragma once

#include "base/QKRef.h"
#include "ncomm/INCChannelFactory.h"

namespace qkfoundation {
namespace ncomm {

// Starts the agent with "-port", a free loopback port and the configured
// arguments, and accepts the agent's TCP connection back on that port.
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
  base::QKRef<data::IQKString> executable_;
  base::QKRef<data::IQKList> arguments_;
  const qk_time_interval_t acceptTimeout_;
};

}  // namespace ncomm
}  // namespace qkfoundation
