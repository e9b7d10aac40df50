#include "duskwell/EndpointIdentifiers.h"

#include <cstring>
#include <mutex>

#include "base/QKAssert.h"
#include "data/IQKString.h"
#include "data/QKStringLiteral.h"
#include "system/IQKEnvironment.h"

namespace qkfoundation {
namespace duskwell {

using data::IQKString;

namespace {

std::mutex g_lock;
// An owned copy, or null for the default. Kept for the rest of the process
// once set, like the literal it stands in for.
IQKString *g_broker = nullptr;

}  // namespace

IQKString *EndpointIdentifiers::Broker() {
  {
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_broker) return IQKType::AutoRelease(IQKType::Retain(g_broker));
  }
  return data::QKStringMakeLiteral(kDefaultBroker, std::strlen(kDefaultBroker));
}

IQKString *EndpointIdentifiers::Control() {
  return IQKString::Format("%@%s", static_cast<IQKType *>(Broker()), kControlSuffix);
}

IQKString *EndpointIdentifiers::SocketPath(IQKString *identifier) {
  base::QKAssert::CheckNotNull(identifier);
  IQKString *user = system::IQKEnvironment::Instance()->UserName();
  return IQKString::Format("/tmp/%@-%@", static_cast<IQKType *>(identifier),
                           static_cast<IQKType *>(user));
}

void EndpointIdentifiers::SetBroker(IQKString *identifier) {
  IQKString *copy = identifier ? identifier->Copy() : nullptr;
  IQKString *old;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    old = g_broker;
    g_broker = copy;
  }
  IQKType::Release(old);
}

}  // namespace duskwell
}  // namespace qkfoundation
