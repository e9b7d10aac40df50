#ifndef KESTRO_IXWSERVICEMANAGER_H
#define KESTRO_IXWSERVICEMANAGER_H

#include <string>

#include "base/QKTime.h"
#include "kestro/KestroMessageErrorCode.h"

namespace qkfoundation {
namespace ncomm {
class INCService;
}  // namespace ncomm
namespace thread {
class IQKThread;
}  // namespace thread
}  // namespace qkfoundation

namespace ostrel {
namespace kestro {
namespace servicemgr {

struct EventData;
class IEventDataListener;

// The library's one link to the broker: registration of the event listener
// (which starts the receive thread), dispatch of events, the request service
// over the broker's control pipe, and termination.
class IXWServiceManager {
 public:
  virtual ~IXWServiceManager() {}

  // Starts the receive thread, which hands every event of the channel
  // `serviceId` to `listener`; returns without contacting the broker. 0, or
  // 7 on any failure.
  virtual KestroMessageErrorCode RegisterForEvents(const std::string &serviceId,
                                                   const std::string &appId,
                                                   const std::string &appVersion,
                                                   IEventDataListener *listener) = 0;
  // Sends `event` on the channel `serviceId` and waits for the broker's
  // reply, whose status and message are written into `event`. 0; 4 while an
  // update runs and no broker process exists; 6 when the broker's executable
  // is missing; 7 on any other failure, a non-zero reply status included.
  virtual KestroMessageErrorCode DispatchEvent(const std::string &serviceId, EventData &event) = 0;
  // Wakes the receive thread, closes every connection to the broker and
  // joins the thread. A later call does only what an earlier one left
  // undone (its thread ended while it waited), else nothing.
  virtual void Terminate() = 0;
  // The request service (autoreleased), built when none is cached or
  // `force` is true; a broker it launches has `launchTimeout` seconds to
  // answer. Refused once termination began.
  virtual qkfoundation::ncomm::INCService *GetCtrlService(
      bool force, qkfoundation::qk_time_interval_t launchTimeout) = 0;
  virtual bool IsTerminating() = 0;
  // Keeps the receive thread (null allowed).
  virtual void SetRegisterForEventsThread(qkfoundation::thread::IQKThread *thread) = 0;

  // The process-wide connection, made when there is none: the refusals of
  // its construction reach the caller.
  static IXWServiceManager *Instance();
};

}  // namespace servicemgr
}  // namespace kestro
}  // namespace ostrel

#endif  // KESTRO_IXWSERVICEMANAGER_H
