#ifndef KESTRO_REGISTERFOREVENTSREQUEST_H
#define KESTRO_REGISTERFOREVENTSREQUEST_H

#include "EventCallbackControl.h"
#include "XWIRequest.h"

namespace qkfoundation {
namespace data {
class IQKList;
class IQKNumber;
}  // namespace data
}  // namespace qkfoundation

namespace ostrel {
namespace kestro {
namespace servicemgr {

struct EventData;
class TerminationFlag;

// The long poll "mivo.waitforevent" and the receive loop that repeats it on
// the thread "KestroMsgRecv" for as long as its broker connection lives,
// handing each event to the callback.
class RegisterForEventsRequest : public XWIRequest {
 public:
  // "mivo.waitforevent".
  static qkfoundation::data::IQKString *const ID;
  // The first back-off, and what each failure in a row adds times their
  // number.
  static constexpr qkfoundation::qk_time_interval_t kFirstWait = 0.1;
  static constexpr qkfoundation::qk_time_interval_t kWaitStep = 5.0;
  // The longest back-off, the third step: a fault that outlasts it (an
  // unreadable specifier file) is tried again at this pace, so a mended one
  // is seen within it.
  static constexpr qkfoundation::qk_time_interval_t kLongestWait = 30.1;
  // The launch time-out of the fresh service after a failed pass.
  static constexpr qkfoundation::qk_time_interval_t kRetryLaunchTimeout = 3.0;

  // A new request (autoreleased) for the channel `serviceId` of the
  // connection whose termination `terminating` tells.
  static RegisterForEventsRequest *Request(qkfoundation::data::IQKString *serviceId,
                                           qkfoundation::data::IQKString *appId,
                                           qkfoundation::data::IQKString *appVersion,
                                           const EventCallbackControl &callbacks,
                                           TerminationFlag *terminating);

  // The receive loop.
  void Run() override;
  // Starts the receive thread and hands it to the process-wide connection.
  // Without user data in the callbacks: QKIllegalArgument.
  void Execute() override;
  // The long poll's parameters.
  qkfoundation::ncomm::INCRequest *SetupRequest() override;
  // Keeps the reply's status, message and event list; no status: QKNullPtr.
  void ProcessResult(qkfoundation::data::IQKMap *results) override;

 private:
  RegisterForEventsRequest(qkfoundation::data::IQKString *serviceId,
                           qkfoundation::data::IQKString *appId,
                           qkfoundation::data::IQKString *appVersion,
                           const EventCallbackControl &callbacks, TerminationFlag *terminating);
  ~RegisterForEventsRequest() override;

  // One poll: the service, the checks, the request, the events. Resets the
  // back-off once the service is there.
  void RunPass(bool force, qkfoundation::qk_time_interval_t launchTimeout, qkfoundation::qk_time_interval_t &wait,
               int &failures);
  // Hands every well-formed event of the last reply to the callback, in
  // order; malformed ones are skipped, and fail the pass once the others
  // are delivered.
  void DeliverEvents();
  // Waits out a back-off unless the connection terminates.
  void BackOff(qkfoundation::qk_time_interval_t wait);
  // Reads one event map into `record`; QKBadCast for anything malformed.
  void ReadEvent(qkfoundation::IQKType *element, EventData &record);

  qkfoundation::base::QKRef<qkfoundation::data::IQKList> m_events;
  EventCallbackControl m_callbacks;
  qkfoundation::base::QKRef<qkfoundation::data::IQKNumber> m_status;
  qkfoundation::base::QKRef<qkfoundation::data::IQKString> m_message;
  qkfoundation::base::QKRef<qkfoundation::data::IQKString> m_appId;
  qkfoundation::base::QKRef<qkfoundation::data::IQKString> m_appVersion;
  // Once set, the loop asks nothing more of the connection, which may be
  // gone by then (a listener can release it on this very thread).
  qkfoundation::base::QKRef<TerminationFlag> m_terminating;
};

}  // namespace servicemgr
}  // namespace kestro
}  // namespace ostrel

#endif  // KESTRO_REGISTERFOREVENTSREQUEST_H
