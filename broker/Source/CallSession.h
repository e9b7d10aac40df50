#pragma once

#include <vector>

#include "Bus.h"
#include "BusEvent.h"

namespace qkfoundation {
namespace data {
class IQKMap;
}  // namespace data
}  // namespace qkfoundation

namespace ostrel {
namespace kestro {
namespace broker {

// What the calls need of the connection a request came on.
class CallSession : public PollWaker {
 public:
  enum class WaitOutcome { kWoken, kClientGone, kTimedOut };

  // The connection's number on the bus.
  virtual long ConnectionId() = 0;
  // Waits at most `seconds` for a WakePoll, watching the client meanwhile.
  virtual WaitOutcome WaitForEvents(double seconds) = 0;
  // Writes one reply [code, payload]; throws when it cannot be written
  // whole.
  virtual void Reply(int code, qkfoundation::data::IQKMap *payload) = 0;
  // After Take said kDelivered: waits until the thread that took the poll's
  // events has written its reply, and writes what that thread left; throws
  // when that cannot be written whole, with the reply's events in `unsent`.
  virtual void FinishDelivery(std::vector<BusEvent> &unsent) { (void)unsent; }
  // As a poll ends, however: waits for a reply that another thread writes,
  // and gives the events of one that it left in `unsent`, unwritten.
  virtual void AwaitDelivery(std::vector<BusEvent> &unsent) noexcept { (void)unsent; }

 protected:
  ~CallSession() = default;
};

}  // namespace broker
}  // namespace kestro
}  // namespace ostrel
