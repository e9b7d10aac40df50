#pragma once

#include "Bus.h"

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

 protected:
  ~CallSession() = default;
};

}  // namespace broker
}  // namespace kestro
}  // namespace ostrel
