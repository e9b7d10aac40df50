#include "Messages/IsAppRunningMessage.h"

namespace ostrel {
namespace kestro {
namespace impl {

const char *const IsAppRunningMessage::TYPE = "kestro.ControlMessage.IsAppRunning.Request";

IsAppRunningMessage::IsAppRunningMessage() : TargetedControlRequest(TYPE) {}

api5::KestroMessage *IsAppRunningMessage::Clone() const {
  return new IsAppRunningMessage(*this);
}

}  // namespace impl
}  // namespace kestro
}  // namespace ostrel
