#include "Messages/GetAppPathMessage.h"

namespace ostrel {
namespace kestro {
namespace impl {

const char *const GetAppPathMessage::TYPE = "kestro.ControlMessage.GetAppPath.Request";

GetAppPathMessage::GetAppPathMessage() : TargetedControlRequest(TYPE) {}

api5::KestroMessage *GetAppPathMessage::Clone() const {
  return new GetAppPathMessage(*this);
}

}  // namespace impl
}  // namespace kestro
}  // namespace ostrel
