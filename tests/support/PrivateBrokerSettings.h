#pragma once

#include <string>

#include "base/IQKAutoReleasePool.h"
#include "data/IQKString.h"
#include "duskwell/BrokerSettings.h"
#include "duskwell/EndpointIdentifiers.h"

namespace qkfoundation {
namespace testsupport {

// Points this process's library at a private broker: its identifier (and so
// its control pipe), the install root below which the fixed locations are
// looked for, and an update-semaphore key below that root, which no set
// has. Set from inside the process, before the library looks.
inline void UsePrivateBroker(const std::string &brokerId, const std::string &installRoot) {
  base::IQKAutoReleasePool *pool = base::IQKAutoReleasePool::Create();
  duskwell::EndpointIdentifiers::SetBroker(data::IQKString::UTF8String(brokerId.c_str()));
  pool->Dispose();
  duskwell::BrokerSettings::SetInstallRoot(installRoot);
  duskwell::BrokerSettings::SetUpdateKey(installRoot, duskwell::BrokerSettings::kUpdateKeyProject);
}

}  // namespace testsupport
}  // namespace qkfoundation
