#pragma once

// A benchmark process that is a host of a private bus itself.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "PrivateBrokerSettings.h"
#include "PrivateBus.h"
#include "TextOf.h"
#include "kestro/Kestro.h"

namespace qkfoundation {
namespace testsupport {

// Points this process's library at `bus` as its hosts are: the bus's
// environment (inherited by the broker the library launches), its private
// broker identifier and install root. The broker logs to nowhere: what it
// writes is not measured.
inline void JoinFromThisProcess(const PrivateBus &bus) {
  for (const std::string &entry : bus.Environment()) {
    const std::size_t equals = entry.find('=');
    ::setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
  }
  ::setenv("KESTRO_BROKER_LOG", "/dev/null", 1);
  UsePrivateBroker(bus.BrokerId(), bus.InstallRoot());
}

// Whether the endpoint list of `dispatcher` names the endpoint `id`.
inline bool ListsEndPoint(ostrel::kestro::api5::IKestroMessageDispatcher &dispatcher,
                          const std::string &id) {
  using ostrel::kestro::api5::EndPoint;
  EndPoint *endPoints = nullptr;
  uint64_t count = 0;
  bool known = false;
  if (dispatcher.GetEndPoints(&endPoints, &count) != 0) return false;
  for (uint64_t i = 0; i < count; ++i) {
    known |= TextOf(endPoints[i], &EndPoint::GetIdSize, &EndPoint::GetId) == id;
  }
  dispatcher.FreeEndPoints(endPoints);
  return known;
}

}  // namespace testsupport
}  // namespace qkfoundation
