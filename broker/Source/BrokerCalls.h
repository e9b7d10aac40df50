#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "BusEvent.h"

namespace qkfoundation {
class IQKType;
namespace data {
class IQKMap;
class IQKString;
}  // namespace data
namespace ncomm {
class NCServerStream;
}  // namespace ncomm
}  // namespace qkfoundation

namespace ostrel {
namespace kestro {
namespace broker {

class Bus;
class CallSession;
class ControlAnswers;

// The broker's two calls. "mivo.waitforevent" holds until its registration
// has events, a newer poll comes or the hold time is up; "mivo.dispatchevent"
// routes one event by its type. A request that is not [string, map], an
// unknown call or a missing or ill-typed parameter is answered with an error
// reply ("errReason", "errWhy"), and the connection goes on.
class BrokerCalls {
 public:
  static constexpr const char *kWaitForEvent = "mivo.waitforevent";
  static constexpr const char *kDispatchEvent = "mivo.dispatchevent";
  // The most UTF-8 bytes of a text that the bus keeps beyond the request: a
  // session id, an event channel, a polling host's application id and
  // version. A request may be 64 MiB, and the bus keeps thousands of these.
  static constexpr std::size_t kMaxNameBytes = 1024;

  BrokerCalls(Bus &bus, const ControlAnswers &control);
  virtual ~BrokerCalls() = default;

  // Answers one value that the client sent. False when the connection is to
  // end without a reply (its client went away during a hold, or the bus
  // stops); a reply that cannot be written throws. Virtual so that tests can
  // make a request fail.
  virtual bool Handle(qkfoundation::IQKType *value, CallSession &session);
  // Reads the requests of `stream`, opened already, one after the other and
  // answers each (Handle) until the client closes the stream or Handle ends
  // the connection; a value that cannot be read throws.
  void Serve(qkfoundation::ncomm::NCServerStream &stream, CallSession &session);
  // The payload of a poll's reply with `events` (autoreleased).
  static qkfoundation::data::IQKMap *EventsPayload(const std::vector<BusEvent> &events);

 private:
  bool WaitForEvent(qkfoundation::data::IQKMap *params, CallSession &session);
  void DispatchEvent(qkfoundation::data::IQKMap *params, CallSession &session);

  Bus &bus_;
  const ControlAnswers &control_;
};

}  // namespace broker
}  // namespace kestro
}  // namespace ostrel
