#include "Messages/GetProcessIdMessage.h"

namespace ostrel {
namespace kestro {
namespace impl {

const char *const GetProcessIdMessage::TYPE = "kestro.ControlMessage.GetProcessId.Request";

GetProcessIdMessage::GetProcessIdMessage() : TargetedControlRequest(TYPE) {}

api5::KestroMessage *GetProcessIdMessage::Clone() const {
  return new GetProcessIdMessage(*this);
}

}  // namespace impl
}  // namespace kestro
}  // namespace ostrel
