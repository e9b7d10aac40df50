#include "IXWIRequest.h"

#include "data/QKStringLiteral.h"

namespace ostrel {
namespace kestro {
namespace servicemgr {

qkfoundation::data::IQKString *const IXWIRequest::XWISERVICE_KEY = QK_LITERAL("xwi.serviceId");

}  // namespace servicemgr
}  // namespace kestro
}  // namespace ostrel
