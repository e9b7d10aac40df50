#include "Messages/IsAppInstalledMessage.h"

namespace ostrel {
namespace kestro {
namespace impl {

const char *const IsAppInstalledMessage::TYPE = "kestro.ControlMessage.IsAppInstalled.Request";

IsAppInstalledMessage::IsAppInstalledMessage() : TargetedControlRequest(TYPE) {}

api5::KestroMessage *IsAppInstalledMessage::Clone() const {
  return new IsAppInstalledMessage(*this);
}

}  // namespace impl
}  // namespace kestro
}  // namespace ostrel
