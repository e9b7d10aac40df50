#ifndef KESTRO_IXWIREQUEST_H
#define KESTRO_IXWIREQUEST_H

#include "base/QKTime.h"
#include "thread/IQKRunnable.h"

namespace qkfoundation {
namespace data {
class IQKMap;
class IQKString;
}  // namespace data
namespace ncomm {
class INCRequest;
class INCService;
}  // namespace ncomm
}  // namespace qkfoundation

namespace ostrel {
namespace kestro {
namespace servicemgr {

// One broker call on the broker connection's request service.
class IXWIRequest : public qkfoundation::thread::IQKRunnable {
 public:
  // "xwi.serviceId": the parameter that names the event channel.
  static qkfoundation::data::IQKString *const XWISERVICE_KEY;

  // Runs the call (or, for the long poll, starts the receive thread).
  virtual void Execute() = 0;
  // The call with its parameters, autoreleased.
  virtual qkfoundation::ncomm::INCRequest *SetupRequest() = 0;
  // The broker connection's request service, autoreleased.
  virtual qkfoundation::ncomm::INCService *GetService(bool force,
                                                      qkfoundation::qk_time_interval_t launchTimeout) = 0;
  // Reads the broker's reply.
  virtual void ProcessResult(qkfoundation::data::IQKMap *results) = 0;
};

}  // namespace servicemgr
}  // namespace kestro
}  // namespace ostrel

#endif  // KESTRO_IXWIREQUEST_H
