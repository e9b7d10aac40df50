// A hundred rounds of killing the broker under two hosts and their
// libraries launching it again. Run only when asked (ctest label "soak").
#include <gtest/gtest.h>

#include "BusSteps.h"
#include "PrivateBus.h"

namespace {

using qkfoundation::testsupport::HostPair;
using qkfoundation::testsupport::PrivateBus;

TEST(BrokerSoak, HundredKillAndRestartRounds) {
  PrivateBus bus(KESTRO_E2E_HOST, KESTRO_E2E_BROKER);
  HostPair pair;
  MeetOnBus(bus, "com.example.e2e.A", "com.example.e2e.B", pair);
  ASSERT_FALSE(::testing::Test::HasFailure());
  for (int round = 1; round <= 100; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    KillBrokerAndRecover(bus, pair);
    ASSERT_FALSE(::testing::Test::HasFailure());
  }
}

}  // namespace
