#include "ncomm/AcceptDeadline.h"

#include <chrono>

#include "base/IQKException.h"
#include "io/IQKChannelServer.h"
#include "thread/QKSynchronized.h"

namespace qkfoundation {
namespace ncomm {

AcceptDeadline::AcceptDeadline(io::IQKChannelServer *server, qk_time_interval_t seconds)
    : server_(server), seconds_(seconds) {}

AcceptDeadline::~AcceptDeadline() = default;

void AcceptDeadline::Run() {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                        std::chrono::duration<double>(seconds_));
  thread::QKSynchronized lock(this);
  while (!cancelled_ && !aborted_) {
    const double remaining = std::chrono::duration<double>(deadline - Clock::now()).count();
    if (remaining <= 0) {
      expired_ = true;
      server_->Close();
      return;
    }
    lock.WaitFor(remaining);
  }
}

void AcceptDeadline::Cancel() {
  thread::QKSynchronized lock(this);
  cancelled_ = true;
  lock.NotifyAll();
}

void AcceptDeadline::Abort() {
  thread::QKSynchronized lock(this);
  if (cancelled_ || expired_ || aborted_) return;
  aborted_ = true;
  server_->Close();
  lock.NotifyAll();
}

bool AcceptDeadline::Aborted() {
  thread::QKSynchronized lock(this);
  return aborted_;
}

bool AcceptDeadline::Expired() {
  thread::QKSynchronized lock(this);
  return expired_;
}

}  // namespace ncomm
}  // namespace qkfoundation
