#pragma once

// Endpoints and the endpoint lists that the broker sends, for the tests of
// the endpoint cache.

#include <string>
#include <vector>

#include "DispatcherFixture.h"
#include "ScriptedBroker.h"
#include "kestro/EndPoint.h"
#include "kestro/GetEndPointsMessage.h"

namespace dispatchertest {

inline EndPoint MakeEndPoint(const char *id, const char *appId) {
  EndPoint endPoint;
  endPoint.SetId(id);
  endPoint.SetAppId(appId);
  endPoint.SetAppVersion("1.0");
  return endPoint;
}

// An endpoint list as the broker sends it: for `self`, naming `endPoints`.
inline kestro_test::BrokerEvent EndPointList(bool refresh, const EndPoint &self,
                                             const std::vector<EndPoint> &endPoints) {
  std::string data = std::string("<data><refreshEndPoints>") + (refresh ? "true" : "false") +
                     "</refreshEndPoints><result><source>" + XmlOf(self) + "</source><endPoints>";
  for (const EndPoint &endPoint : endPoints) data += XmlOf(endPoint);
  data += "</endPoints></result></data>";
  return {ostrel::kestro::impl::GetEndPointsMessage::TYPE, "broker", "1", "", data};
}

// The dispatcher's cache as GetEndPoints hands it out; `result` is its code.
inline std::vector<EndPoint> Cached(KestroMessageErrorCode *result,
                                    IKestroMessageDispatcher &dispatcher) {
  EndPoint *endPoints = reinterpret_cast<EndPoint *>(1);
  uint64_t count = 99;
  *result = dispatcher.GetEndPoints(&endPoints, &count);
  std::vector<EndPoint> copy;
  if (count == 0) {
    EXPECT_EQ(endPoints, nullptr);
  }
  for (uint64_t i = 0; i < count; ++i) copy.push_back(endPoints[i]);
  dispatcher.FreeEndPoints(endPoints);
  return copy;
}

}  // namespace dispatchertest
