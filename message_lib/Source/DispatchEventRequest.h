#ifndef KESTRO_DISPATCHEVENTREQUEST_H
#define KESTRO_DISPATCHEVENTREQUEST_H

#include "XWIRequest.h"

namespace ostrel {
namespace kestro {
namespace servicemgr {

struct EventData;

// The call "mivo.dispatchevent": sends one event and writes the broker's
// reply status and message into the caller's record.
class DispatchEventRequest : public XWIRequest {
 public:
  // "mivo.dispatchevent".
  static qkfoundation::data::IQKString *const ID;
  // The type prefix of control messages, which the broker answers
  // asynchronously.
  static constexpr const char *kControlTypePrefix = "kestro.ControlMessage.";

  // A new request (autoreleased) for the channel `serviceId` that refers to
  // `event`, which must outlive it.
  static DispatchEventRequest *Request(qkfoundation::data::IQKString *serviceId, EventData *event);

  // The channel and the event map.
  qkfoundation::ncomm::INCRequest *SetupRequest() override;
  // The reply's status and message into the record; no status: QKNullPtr.
  void ProcessResult(qkfoundation::data::IQKMap *results) override;

 private:
  DispatchEventRequest(qkfoundation::data::IQKString *serviceId, EventData *event);
  ~DispatchEventRequest() override;

  EventData *m_event;
};

}  // namespace servicemgr
}  // namespace kestro
}  // namespace ostrel

#endif  // KESTRO_DISPATCHEVENTREQUEST_H
