#pragma once

// The steps of the end-to-end tests, on hosts of a PrivateBus (see
// tests/e2e/host/E2eHost.cpp for what the hosts say). Each step fails the
// test with the hosts' transcripts and the broker's log.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "HostProcess.h"
#include "PrivateBus.h"

namespace qkfoundation {
namespace testsupport {

// An endpoint as the hosts report it: "<id> <app id> <version>".
struct BusPeer {
  std::string id;
  std::string appId;
  std::string version;

  static BusPeer Parse(const std::string &text) {
    BusPeer peer;
    std::istringstream(text) >> peer.id >> peer.appId >> peer.version;
    return peer;
  }
};

inline std::string Story(PrivateBus &bus, const HostProcess &a, const HostProcess *b = nullptr) {
  return "\n--- first host:\n" + a.Transcript() +
         (b ? "\n--- second host:\n" + b->Transcript() : std::string()) + "\n--- broker log:\n" +
         bus.BrokerLog();
}

// Starts a host of `appId` and waits until it is on the bus.
inline std::unique_ptr<HostProcess> JoinBus(PrivateBus &bus, const std::string &appId,
                                            BusPeer &self) {
  std::unique_ptr<HostProcess> host = bus.StartHost(appId);
  std::string rest;
  EXPECT_TRUE(host->Started());
  EXPECT_TRUE(host->ExpectRest("ready ", rest)) << Story(bus, *host);
  self = BusPeer::Parse(rest);
  EXPECT_EQ(self.appId, appId);
  return host;
}

// Asks `host` to wait for `appId` with `command` ("wait-peer" or
// "refresh-until-peer"); the endpoint it reports.
inline BusPeer AwaitPeer(PrivateBus &bus, HostProcess &host, const char *command,
                         const std::string &appId) {
  std::string rest;
  host.Command(std::string(command) + " " + appId);
  EXPECT_TRUE(host.ExpectRest("peer ", rest)) << command << " " << appId << Story(bus, host);
  return BusPeer::Parse(rest);
}

// Two hosts on one bus, each having seen the other in its endpoint list.
struct HostPair {
  std::unique_ptr<HostProcess> hostA;
  std::unique_ptr<HostProcess> hostB;
  BusPeer a;
  BusPeer b;
};

// Starts a host of `appA`, then, once the first one's library has the
// broker running (so that one broker is launched), a host of `appB`, and
// waits until each sees the other.
inline void MeetOnBus(PrivateBus &bus, const std::string &appA, const std::string &appB,
                      HostPair &pair) {
  pair.hostA = JoinBus(bus, appA, pair.a);
  ASSERT_FALSE(::testing::Test::HasFailure());
  pair.hostB = JoinBus(bus, appB, pair.b);
  ASSERT_FALSE(::testing::Test::HasFailure());
  const BusPeer bSeenByA = AwaitPeer(bus, *pair.hostA, "wait-peer", appB);
  const BusPeer aSeenByB = AwaitPeer(bus, *pair.hostB, "wait-peer", appA);
  ASSERT_FALSE(::testing::Test::HasFailure());
  EXPECT_EQ(bSeenByA.id, pair.b.id);
  EXPECT_EQ(aSeenByB.id, pair.a.id);
  EXPECT_NE(pair.a.id, pair.b.id);
  EXPECT_EQ(bSeenByA.version, "1.0");
}

// `from` sends PayloadPattern(size) to `to`, whose endpoint id is `toId`:
// the send succeeds and every byte arrives.
inline void ExpectDelivery(PrivateBus &bus, HostProcess &from, const std::string &fromAppId,
                           HostProcess &to, const std::string &toId, std::size_t size) {
  std::string line;
  from.Command("send " + toId + " " + std::to_string(size));
  ASSERT_TRUE(from.Expect("sent ", line)) << Story(bus, from, &to);
  ASSERT_EQ(line, "sent 0") << size << " bytes" << Story(bus, from, &to);
  ASSERT_TRUE(to.Expect("suite ", line)) << size << " bytes" << Story(bus, from, &to);
  EXPECT_EQ(line, "suite kestro.SuiteMessage.e2e.Payload from=" + fromAppId +
                      " size=" + std::to_string(size) + " intact=yes")
      << Story(bus, from, &to);
}

// Kills the running broker while both hosts wait in their long polls; the
// libraries launch a new one, both hosts come back on the bus (each sees
// the other in an endpoint list the new broker sent), and sends succeed
// both ways. The hosts' new endpoints go to the pair.
inline void KillBrokerAndRecover(PrivateBus &bus, HostPair &pair) {
  HostProcess &hostA = *pair.hostA;
  HostProcess &hostB = *pair.hostB;
  BusPeer &a = pair.a;
  BusPeer &b = pair.b;
  const pid_t old = bus.WaitForBroker(-1);
  ASSERT_GT(old, 0) << "no broker runs" << Story(bus, hostA, &hostB);
  bus.KillBroker(old);
  ASSERT_GT(bus.WaitForBroker(old), 0) << "no broker came back" << Story(bus, hostA, &hostB);
  b = AwaitPeer(bus, hostA, "refresh-until-peer", b.appId);
  a = AwaitPeer(bus, hostB, "refresh-until-peer", a.appId);
  ASSERT_FALSE(::testing::Test::HasFailure());
  ExpectDelivery(bus, hostA, a.appId, hostB, b.id, 1024);
  ExpectDelivery(bus, hostB, b.appId, hostA, a.id, 1024);
}

}  // namespace testsupport
}  // namespace qkfoundation
