// The broker dies while the hosts wait in their long polls: their libraries
// launch it again through the preference, and later sends succeed.
#include <gtest/gtest.h>

#include "BusSteps.h"
#include "PrivateBus.h"

namespace {

using qkfoundation::testsupport::HostPair;
using qkfoundation::testsupport::PrivateBus;

TEST(BrokerRestart, BrokerKilledDuringALongPollIsLaunchedAgainAndLaterSendsSucceed) {
  PrivateBus bus(KESTRO_E2E_HOST, KESTRO_E2E_BROKER);
  HostPair pair;
  MeetOnBus(bus, "com.example.e2e.A", "com.example.e2e.B", pair);
  ASSERT_FALSE(::testing::Test::HasFailure());
  KillBrokerAndRecover(bus, pair);
}

}  // namespace
