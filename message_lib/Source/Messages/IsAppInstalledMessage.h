#ifndef KESTRO_MESSAGES_ISAPPINSTALLEDMESSAGE_H
#define KESTRO_MESSAGES_ISAPPINSTALLEDMESSAGE_H

#include "Messages/TargetedControlRequest.h"

namespace ostrel {
namespace kestro {
namespace impl {

// Asks the broker for whether an application is installed.
class IsAppInstalledMessage : public TargetedControlRequest {
 public:
  // "kestro.ControlMessage.IsAppInstalled.Request"
  static const char *const TYPE;

  IsAppInstalledMessage();
  api5::KestroMessage *Clone() const override;
};

}  // namespace impl
}  // namespace kestro
}  // namespace ostrel

#endif  // KESTRO_MESSAGES_ISAPPINSTALLEDMESSAGE_H
