#include "ncomm/AgentLauncher.h"

#include <chrono>
#include <cstdint>
#include <limits>

#include "base/IQKException.h"
#include "data/IQKList.h"
#include "data/IQKString.h"
#include "io/IQKTimeoutChannel.h"
#include "ncomm/NCPoolScope.h"
#include "system/IQKProcess.h"
#include "thread/QKSynchronized.h"
#include "util/QKSaturate.h"

namespace qkfoundation {
namespace ncomm {

AgentLauncher::AgentLauncher(data::IQKString *executable, data::IQKList *arguments,
                             INCChannelFactory *inner, qk_time_interval_t timeout)
    : executable_(executable), arguments_(arguments), inner_(inner), timeout_(timeout) {}

AgentLauncher::~AgentLauncher() = default;

long long AgentLauncher::PollingAttempts() const {
  const int64_t seconds = util::QKSaturateToInt64(timeout_);
  if (seconds < 1) return 0;
  if (seconds > std::numeric_limits<int64_t>::max() / kAttemptsPerSecond) {
    return std::numeric_limits<int64_t>::max();
  }
  return seconds * kAttemptsPerSecond;
}

io::IQKTimeoutChannel *AgentLauncher::Connect(bool startOnly) {
  thread::QKSynchronized lock(this);
  {
    // A Cancel meant for an earlier Connect; the service repeats its Cancel
    // until the attempts it waits for have ended.
    thread::QKSynchronized cancel(&cancelled_);
    cancelled_ = false;
  }
  if (startOnly) {
    StartAgent();
    return nullptr;
  }
  // Once cancelled, the caller gets the failure of the attempt that could
  // not connect (the one cut short, or the last before the pause that was),
  // and nothing more is started or tried: a forced Dispose waits for this.
  std::exception_ptr failure;
  if (io::IQKTimeoutChannel *channel = TryInner(failure)) return channel;
  if (Cancelled()) std::rethrow_exception(failure);
  StartAgent();
  for (long long attempt = 0, attempts = PollingAttempts(); attempt < attempts; ++attempt) {
    Pause(kPause);
    if (Cancelled()) std::rethrow_exception(failure);
    if (io::IQKTimeoutChannel *channel = TryInner(failure)) return channel;
  }
  if (Cancelled()) std::rethrow_exception(failure);
  return inner_->Connect(false);
}

void AgentLauncher::Cancel() {
  {
    thread::QKSynchronized cancel(&cancelled_);
    cancelled_ = true;
    cancel.NotifyAll();
  }
  // The attempt in progress: a full listen queue holds a connect for long.
  inner_->Cancel();
}

bool AgentLauncher::Cancelled() {
  thread::QKSynchronized cancel(&cancelled_);
  return cancelled_;
}

io::IQKTimeoutChannel *AgentLauncher::TryInner(std::exception_ptr &failure) {
  // Each failed attempt leaves its objects in a pool of its own, so that
  // thousands of attempts do not pile up in the caller's.
  NCPoolScope pool;
  try {
    return pool.Keep(inner_->Connect(false));
  } catch (base::IQKException &) {
    failure = std::current_exception();
    return nullptr;
  }
}

void AgentLauncher::StartAgent() {
  system::IQKProcess::Detach(executable_.Get(), arguments_.Get());
}

void AgentLauncher::Pause(qk_time_interval_t seconds) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                   std::chrono::duration<double>(seconds));
  thread::QKSynchronized cancel(&cancelled_);
  while (!cancelled_) {
    const double remaining = std::chrono::duration<double>(end - Clock::now()).count();
    if (remaining <= 0) return;
    cancel.WaitFor(remaining);
  }
}

}  // namespace ncomm
}  // namespace qkfoundation
