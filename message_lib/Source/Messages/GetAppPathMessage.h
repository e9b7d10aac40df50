#ifndef KESTRO_MESSAGES_GETAPPPATHMESSAGE_H
#define KESTRO_MESSAGES_GETAPPPATHMESSAGE_H

#include "Messages/TargetedControlRequest.h"

namespace ostrel {
namespace kestro {
namespace impl {

// Asks the broker for the path where an application is installed.
class GetAppPathMessage : public TargetedControlRequest {
 public:
  // "kestro.ControlMessage.GetAppPath.Request"
  static const char *const TYPE;

  GetAppPathMessage();
  api5::KestroMessage *Clone() const override;
};

}  // namespace impl
}  // namespace kestro
}  // namespace ostrel

#endif  // KESTRO_MESSAGES_GETAPPPATHMESSAGE_H
