#ifndef KESTRO_MESSAGES_ISAPPRUNNINGMESSAGE_H
#define KESTRO_MESSAGES_ISAPPRUNNINGMESSAGE_H

#include "Messages/TargetedControlRequest.h"

namespace ostrel {
namespace kestro {
namespace impl {

// Asks the broker for whether an application is running.
class IsAppRunningMessage : public TargetedControlRequest {
 public:
  // "kestro.ControlMessage.IsAppRunning.Request"
  static const char *const TYPE;

  IsAppRunningMessage();
  api5::KestroMessage *Clone() const override;
};

}  // namespace impl
}  // namespace kestro
}  // namespace ostrel

#endif  // KESTRO_MESSAGES_ISAPPRUNNINGMESSAGE_H
