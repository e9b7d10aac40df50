#pragma once

#include <exception>

#include "base/QKRef.h"
#include "ncomm/INCChannelFactory.h"

namespace qkfoundation {
namespace ncomm {

// Wraps a factory: when it cannot connect, starts the agent detached and
// retries every kPause seconds, 20 times per whole second of the time-out,
// then once more, and that last attempt's failure passes out. A whole
// Connect runs under the launcher's monitor. Cancel ends it at once: the
// attempt in progress (through the inner factory's Cancel) or the pause,
// and no agent is started and no attempt made after it; the failure of the
// last attempt made passes out.
class AgentLauncher : public INCChannelFactory {
 public:
  static constexpr qk_time_interval_t kPause = 0.05;
  static constexpr int kAttemptsPerSecond = 20;

  // Arguments checked by INCChannelFactory::AgentLauncher.
  AgentLauncher(data::IQKString *executable, data::IQKList *arguments, INCChannelFactory *inner,
                qk_time_interval_t timeout);
  ~AgentLauncher() override;

  io::IQKTimeoutChannel *Connect(bool startOnly) override;
  // The Connect in progress ends with the failure of its last attempt.
  void Cancel() override;

  // The silent attempts after a start: 20 per whole second of the time-out.
  long long PollingAttempts() const;
  data::IQKString *Executable() { return executable_.Get(); }
  data::IQKList *Arguments() { return arguments_.Get(); }
  qk_time_interval_t LaunchTimeout() const { return timeout_; }

 protected:
  // Starts the agent (IQKProcess::Detach: execv, no shell, no PATH search).
  virtual void StartAgent();
  // The wait before each silent attempt; Cancel ends it early.
  virtual void Pause(qk_time_interval_t seconds);

 private:
  // The inner factory's channel, or null when it threw a foundation
  // exception, which `failure` then holds; other exceptions pass.
  io::IQKTimeoutChannel *TryInner(std::exception_ptr &failure);
  bool Cancelled();

  base::QKRef<data::IQKString> executable_;
  base::QKRef<data::IQKList> arguments_;
  base::QKRef<INCChannelFactory> inner_;
  const qk_time_interval_t timeout_;
  // Set by Cancel, cleared when a Connect begins. Guarded by the monitor of
  // its own address, not the launcher's, which a Connect holds throughout.
  bool cancelled_ = false;
};

}  // namespace ncomm
}  // namespace qkfoundation
