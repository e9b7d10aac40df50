#ifndef KESTRO_MESSAGES_GETPROCESSIDMESSAGE_H
#define KESTRO_MESSAGES_GETPROCESSIDMESSAGE_H

#include "Messages/TargetedControlRequest.h"

namespace ostrel {
namespace kestro {
namespace impl {

// Asks the broker for the process id of a running application.
class GetProcessIdMessage : public TargetedControlRequest {
 public:
  // "kestro.ControlMessage.GetProcessId.Request"
  static const char *const TYPE;

  GetProcessIdMessage();
  api5::KestroMessage *Clone() const override;
};

}  // namespace impl
}  // namespace kestro
}  // namespace ostrel

#endif  // KESTRO_MESSAGES_GETPROCESSIDMESSAGE_H
