#pragma once

#include "base/QKRef.h"
#include "base/QKTime.h"
#include "thread/IQKRunnable.h"

namespace qkfoundation {
namespace io {
class IQKChannelServer;
}  // namespace io

namespace ncomm {

// Bounds a blocking Accept: run on a thread of its own, it closes the server
// when `seconds` pass before Cancel, which ends the Accept with a failure.
class AcceptDeadline : public thread::IQKRunnable {
 public:
  AcceptDeadline(io::IQKChannelServer *server, qk_time_interval_t seconds);
  ~AcceptDeadline() override;

  void Run() override;
  // Stops the watch; the server stays open.
  void Cancel();
  // Closes the server now, as if the time had run out, unless the watch has
  // ended.
  void Abort();
  // Whether the time ran out and the server was closed.
  bool Expired();
  // Whether Abort closed the server.
  bool Aborted();

 private:
  base::QKRef<io::IQKChannelServer> server_;
  const qk_time_interval_t seconds_;
  bool cancelled_ = false;
  bool expired_ = false;
  bool aborted_ = false;
};

}  // namespace ncomm
}  // namespace qkfoundation
