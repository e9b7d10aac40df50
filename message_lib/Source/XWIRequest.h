#ifndef KESTRO_XWIREQUEST_H
#define KESTRO_XWIREQUEST_H

#include "IXWIRequest.h"
#include "base/QKRef.h"

namespace ostrel {
namespace kestro {
namespace servicemgr {

// The keys of the two broker calls' replies and received events.
extern qkfoundation::data::IQKString *const STATUS_KEY;             // "status"
extern qkfoundation::data::IQKString *const MESSAGE_KEY;            // "message"
extern qkfoundation::data::IQKString *const EVENT_KEY;              // "event"
extern qkfoundation::data::IQKString *const EVENT_TYPE_KEY;         // "type"
extern qkfoundation::data::IQKString *const EVENT_EXTENSIONID_KEY;  // "extensionid"
extern qkfoundation::data::IQKString *const EVENT_DATA_KEY;         // "data"
extern qkfoundation::data::IQKString *const EVENT_APPID_KEY;        // "appid"
extern qkfoundation::data::IQKString *const EVENT_APPVERSION_KEY;   // "appversion"

// A broker call named by its call id on the event channel named by its
// service id. Made through the concrete classes' factories, which hand the
// new object to the calling thread's autorelease pool: whoever keeps one
// retains it.
class XWIRequest : public IXWIRequest {
 public:
  // The launch time-out of every call but the receive loop's retries.
  static constexpr qkfoundation::qk_time_interval_t kLaunchTimeout = 120.0;

  // Nothing: only the long poll runs on a thread.
  void Run() override;
  // One synchronous call: the service, the request, its reply.
  void Execute() override;
  // The call id with the service id under XWISERVICE_KEY.
  qkfoundation::ncomm::INCRequest *SetupRequest() override;
  // GetCtrlService of the process-wide broker connection.
  qkfoundation::ncomm::INCService *GetService(bool force,
                                              qkfoundation::qk_time_interval_t launchTimeout) override;

 protected:
  // Keeps copies of both.
  XWIRequest(qkfoundation::data::IQKString *callId, qkfoundation::data::IQKString *serviceId);
  ~XWIRequest() override;

 private:
  qkfoundation::base::QKRef<qkfoundation::data::IQKString> m_callId;
  qkfoundation::base::QKRef<qkfoundation::data::IQKString> m_serviceId;
};

}  // namespace servicemgr
}  // namespace kestro
}  // namespace ostrel

#endif  // KESTRO_XWIREQUEST_H
