// The bus on its own, with limits small enough to reach: the cap on queued
// bytes and each queue's share of it, the caps on registrations, on senders
// with kept events and on the destinations of a message, the expiry of kept
// events, endpoint lists made when taken, events put back at the front after
// a failed reply, and the senders told of messages dropped undelivered.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "BrokerTestSupport.h"
#include "Bus.h"
#include "BusEvent.h"
#include "PoolTest.h"
#include "data/IQKString.h"
#include "kestro/EndPoint.h"
#include "kestro/ErrorMessage.h"
#include "kestro/GetEndPointsMessage.h"
#include "ncomm/NCPoolScope.h"

namespace brokertest {
namespace {

using ostrel::kestro::broker::Bus;
using ostrel::kestro::broker::BusEvent;
using ostrel::kestro::broker::BusSettings;
using ostrel::kestro::broker::PollWaker;
using ostrel::kestro::broker::RegistrationKey;

class CountingWaker : public PollWaker {
 public:
  void WakePoll() noexcept override { ++wakes; }
  int wakes = 0;
};

// A poll's waker that lets the thread that brings events write its reply
// (unless `claims` is false), and keeps what it is given.
class DeliveryWaker : public PollWaker {
 public:
  void WakePoll() noexcept override { ++wakes; }
  bool ClaimPoll() noexcept override { return claims; }
  void Deliver(std::vector<BusEvent> &&events) noexcept override {
    delivered.push_back(std::move(events));
  }
  bool claims = true;
  int wakes = 0;
  std::vector<std::vector<BusEvent>> delivered;
};

BusEvent Note(const std::string &data) {
  return BusEvent::Routed(Str("kestro.SuiteMessage.test.Note"), Str("a"), Str("1"), Str(data),
                          nullptr);
}

// The text under `key` of an event's map ("" when there is none).
std::string Field(const BusEvent &event, const char *key) {
  return Text(event.map->Get(Str(key)));
}

const char *const kNote = "kestro.SuiteMessage.test.Note";

std::vector<EndPoint> To(const std::vector<std::string> &ids) {
  std::vector<EndPoint> endpoints(ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) endpoints[i].SetId(ids[i].c_str());
  return endpoints;
}

// The fault of each "DestinationUnreachable" error among `events`.
std::vector<std::string> Faults(const std::vector<BusEvent> &events) {
  using ostrel::kestro::api5::ErrorMessage;
  std::vector<std::string> faults;
  for (const BusEvent &event : events) {
    if (Field(event, "type") != ErrorMessage::TYPE) continue;
    ErrorMessage error;
    error.SetData(Field(event, "data").c_str());
    EXPECT_EQ(TextOf(error, &ErrorMessage::GetErrorSize, &ErrorMessage::GetError),
              "DestinationUnreachable");
    faults.push_back(TextOf(error, &ErrorMessage::GetFaultSize, &ErrorMessage::GetFault));
  }
  return faults;
}

std::size_t Notes(const std::vector<BusEvent> &events) {
  std::size_t notes = 0;
  for (const BusEvent &event : events) notes += Field(event, "type") == kNote;
  return notes;
}

class BusTest : public qkfoundation::testsupport::PoolTest {
 protected:
  Bus::Poll Register(Bus &bus, const std::string &session, long connection = 1) {
    Bus::Poll poll;
    EXPECT_TRUE(bus.BeginPoll({session, "c"}, Str("app"), Str("1"), connection, &waker_, poll));
    return poll;
  }
  std::vector<BusEvent> Take(Bus &bus, Bus::Poll &poll) {
    std::vector<BusEvent> events;
    bus.Take(poll, events, true);
    return events;
  }
  CountingWaker waker_;
};

TEST_F(BusTest, QueuedBytesHaveACapAndTakingFreesThem) {
  BusSettings settings;
  settings.maxQueuedBytes = 16 * 1024;
  Bus bus(settings);
  Bus::Poll a = Register(bus, "a");
  Register(bus, "b");
  Take(bus, a);
  const std::string big(2000, 'x');  // 4000 bytes as UTF-16, and the overhead
  int accepted = 0;
  while (
      bus.RouteSuiteMessage({"b", "c"}, Note(big), "kestro.SuiteMessage.test.Note", {}).accepted) {
    ASSERT_LT(++accepted, 100);
  }
  EXPECT_EQ(accepted, 3);
  const Bus::Outcome refused =
      bus.RouteSuiteMessage({"b", "c"}, Note(big), "kestro.SuiteMessage.test.Note", {});
  EXPECT_NE(refused.message.find("most queued bytes"), std::string::npos) << refused.message;
  EXPECT_LE(bus.QueuedBytes(), settings.maxQueuedBytes);
  EXPECT_EQ(Take(bus, a).size(), 3u);
  EXPECT_LT(bus.QueuedBytes(), 4096u);  // b's arrival list is all that is left
  EXPECT_TRUE(
      bus.RouteSuiteMessage({"b", "c"}, Note(big), "kestro.SuiteMessage.test.Note", {}).accepted);
}

TEST_F(BusTest, RegistrationsHaveACap) {
  BusSettings settings;
  settings.maxRegistrations = 2;
  Bus bus(settings);
  Register(bus, "a");
  Register(bus, "b");
  Bus::Poll third;
  EXPECT_FALSE(bus.BeginPoll({"c", "c"}, Str("app"), Str("1"), 1, &waker_, third));
  EXPECT_EQ(bus.RegistrationCount(), 2u);
  Bus::Poll again;
  EXPECT_TRUE(bus.BeginPoll({"a", "c"}, Str("app"), Str("1"), 1, &waker_, again));  // known
}

TEST_F(BusTest, EventsAreKeptForSoManySendersThatHaveNotPolled) {
  BusSettings settings;
  settings.maxUnclaimedSenders = 2;
  Bus bus(settings);
  EXPECT_TRUE(bus.SendEndPointList({"x", "c"}).accepted);
  // A refused dispatch keeps no place for its sender.
  EXPECT_FALSE(bus.ReserveAnswer({"y", "c"}, settings.maxQueuedBytes + 1).accepted);
  EXPECT_TRUE(bus.SendEndPointList({"z", "c"}).accepted);
  const Bus::Outcome refused = bus.SendEndPointList({"w", "c"});
  EXPECT_FALSE(refused.accepted);
  EXPECT_NE(refused.message.find("at most 2 senders"), std::string::npos) << refused.message;
  EXPECT_TRUE(bus.SendEndPointList({"x", "c"}).accepted);  // one kept for already
  // The first poll takes what was kept and frees the place.
  Bus::Poll x = Register(bus, "x");
  EXPECT_EQ(Take(bus, x).size(), 3u);  // two answers and the arrival's list
  EXPECT_TRUE(bus.SendEndPointList({"w", "c"}).accepted);
}

TEST_F(BusTest, KeptEventsExpireWhileTheHousekeepingWaits) {
  BusSettings settings;
  settings.idle = 1000;
  settings.grace = 0;
  settings.unclaimedLifetime = 0.2;
  Bus bus(settings);
  Register(bus, "gone");
  bus.ConnectionClosed(1);
  std::thread housekeeping([&] {
    qkfoundation::ncomm::NCPoolScope pool;
    bus.Housekeep();
  });
  // The housekeeping holds the bus until it waits: once the registration has
  // gone, it waits for the idle time.
  ASSERT_TRUE(Eventually([&] { return bus.RegistrationCount() == 0; }));
  ASSERT_TRUE(bus.SendEndPointList({"early", "c"}).accepted);
  EXPECT_TRUE(Eventually([&] { return bus.QueuedBytes() == 0; })) << "the kept event stayed";
  bus.Stop(Bus::StopReason::kSignal);
  housekeeping.join();
}

TEST_F(BusTest, UndeliveredEndPointListIsReplacedByTheNewOne) {
  Bus bus(BusSettings{});
  Bus::Poll a = Register(bus, "a");
  for (const char *session : {"b", "c", "d"}) Register(bus, session);
  const std::vector<BusEvent> events = Take(bus, a);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(Field(events[0], "type"), "kestro.GetEndPoints");
  const std::string data = Field(events[0], "data");
  EXPECT_NE(data.find("<endPointId>4</endPointId>"), std::string::npos) << data;
}

TEST_F(BusTest, EndPointListsWaitingForTheirPollStayUnderTheCapAndShowTheBusWhenTaken) {
  // Every arrival owes each registration of the channel a list of all of
  // them: kept whole, lists that nobody takes would grow with the square of
  // the registrations, past the cap on queued bytes.
  BusSettings settings;
  settings.maxQueuedBytes = 64 * 1024;
  Bus bus(settings);
  const std::string appId(200, 'a');
  Bus::Poll first;
  for (int i = 0; i < 100; ++i) {
    Bus::Poll poll;
    ASSERT_TRUE(
        bus.BeginPoll({"s" + std::to_string(i), "c"}, Str(appId), Str("1"), 1, &waker_, poll));
    if (i == 0) first = poll;
    ASSERT_LE(bus.QueuedBytes(), settings.maxQueuedBytes) << "after " << i + 1 << " arrivals";
  }
  const std::vector<BusEvent> events = Take(bus, first);
  ASSERT_EQ(events.size(), 1u);
  ostrel::kestro::impl::GetEndPointsMessage list;
  list.SetData(Field(events[0], "data").c_str());
  EXPECT_EQ(IdOf(list.GetSourceEndPoint()), "1");
  ASSERT_EQ(list.GetResultCount(), 100u);
  std::vector<EndPoint> endpoints(list.GetResultCount());
  list.GetResult(endpoints.data());
  EXPECT_EQ(IdOf(endpoints.back()), "100");
  EXPECT_EQ(TextOf(endpoints.back(), &EndPoint::GetAppIdSize, &EndPoint::GetAppId), appId);
  // A list taken leaves nothing behind for its registration.
  EXPECT_TRUE(Take(bus, first).empty());
  // One put back after a failed reply is out of date at the next arrival.
  std::vector<BusEvent> back = events;
  bus.Requeue(first, std::move(back));
  Bus::Poll late;
  ASSERT_TRUE(bus.BeginPoll({"late", "c"}, Str("app"), Str("1"), 1, &waker_, late));
  const std::vector<BusEvent> again = Take(bus, first);
  ASSERT_EQ(again.size(), 1u);
  list.SetData(Field(again[0], "data").c_str());
  EXPECT_EQ(list.GetResultCount(), 101u);
}

// A refresh asked before the sender's first poll is answered by that poll,
// with the registration it made as the source and among the endpoints.
TEST_F(BusTest, RefreshAskedBeforeTheFirstPollShowsTheSendersOwnEndPoint) {
  Bus bus(BusSettings{});
  Bus::Poll other = Register(bus, "other");
  Take(bus, other);
  ASSERT_TRUE(bus.SendEndPointList({"early", "c"}).accepted);
  ASSERT_TRUE(bus.SendEndPointList({"early", "c"}).accepted);
  Bus::Poll early = Register(bus, "early");
  const std::vector<BusEvent> events = Take(bus, early);
  ASSERT_EQ(events.size(), 3u);  // the two answers, then the arrival's list
  for (std::size_t i = 0; i < events.size(); ++i) {
    const std::string data = Field(events[i], "data");
    const bool answer = i < 2;
    EXPECT_NE(data.find(answer ? "<refreshEndPoints>true" : "<refreshEndPoints>false"),
              std::string::npos)
        << i << ": " << data;
    ostrel::kestro::impl::GetEndPointsMessage list;
    list.SetData(data.c_str());
    EXPECT_EQ(IdOf(list.GetSourceEndPoint()), "2") << i;
    ASSERT_EQ(list.GetResultCount(), 2u) << i;
    std::vector<EndPoint> endpoints(list.GetResultCount());
    list.GetResult(endpoints.data());
    EXPECT_EQ(IdOf(endpoints[0]), "1") << i;
    EXPECT_EQ(IdOf(endpoints[1]), "2") << i;
  }
}

TEST_F(BusTest, EventsPutBackComeFirstAndWakeThePoll) {
  Bus bus(BusSettings{});
  Bus::Poll a = Register(bus, "a");
  Register(bus, "b");
  Take(bus, a);
  ASSERT_TRUE(
      bus.RouteSuiteMessage({"b", "c"}, Note("1"), "kestro.SuiteMessage.test.Note", {}).accepted);
  std::vector<BusEvent> first = Take(bus, a);
  ASSERT_EQ(first.size(), 1u);
  ASSERT_TRUE(
      bus.RouteSuiteMessage({"b", "c"}, Note("2"), "kestro.SuiteMessage.test.Note", {}).accepted);
  Bus::Poll retry = Register(bus, "a");
  const int wakes = waker_.wakes;
  bus.Requeue(a, std::move(first));
  EXPECT_GT(waker_.wakes, wakes);
  const std::vector<BusEvent> all = Take(bus, retry);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(Field(all[0], "data"), "1");
  EXPECT_EQ(Field(all[1], "data"), "2");
}

TEST_F(BusTest, NewerPollSupersedesTheOlder) {
  Bus bus(BusSettings{});
  Bus::Poll older = Register(bus, "a");
  Take(bus, older);
  CountingWaker other;
  Bus::Poll newer;
  ASSERT_TRUE(bus.BeginPoll({"a", "c"}, Str("app"), Str("1"), 2, &other, newer));
  std::vector<BusEvent> events;
  EXPECT_EQ(bus.Take(older, events, false), Bus::PollState::kSuperseded);
  EXPECT_EQ(bus.Take(newer, events, false), Bus::PollState::kWaiting);
  bus.Stop(Bus::StopReason::kSignal);
  EXPECT_EQ(bus.Take(newer, events, false), Bus::PollState::kStopping);
  EXPECT_GT(other.wakes, 0);
}

TEST_F(BusTest, DestinationsAreTakenOnceEachAndTheirNumberIsCapped) {
  BusSettings settings;
  settings.maxDestinations = 4;
  Bus bus(settings);
  Bus::Poll a = Register(bus, "a");
  Bus::Poll b = Register(bus, "b");  // endpoint 2
  Take(bus, a);
  Take(bus, b);
  ASSERT_TRUE(
      bus.RouteSuiteMessage({"a", "c"}, Note("x"), kNote, To({"2", "9", "2", "9"})).accepted);
  EXPECT_EQ(Notes(Take(bus, b)), 1u);
  EXPECT_EQ(Faults(Take(bus, a)).size(), 1u);

  const Bus::Outcome refused =
      bus.RouteSuiteMessage({"a", "c"}, Note("x"), kNote, To({"2", "3", "4", "5", "6"}));
  EXPECT_FALSE(refused.accepted);
  EXPECT_NE(refused.message.find("at most 4 destinations"), std::string::npos) << refused.message;
  EXPECT_TRUE(Take(bus, b).empty());
  EXPECT_TRUE(Take(bus, a).empty());
}

TEST_F(BusTest, FaultNamesTheMessageTypeCutShort) {
  Bus bus(BusSettings{});
  Bus::Poll a = Register(bus, "a");
  Take(bus, a);
  const std::string type = "kestro.SuiteMessage." + std::string(100000, 'y');
  ASSERT_TRUE(bus.RouteSuiteMessage({"a", "c"}, Note("x"), type, To({"9"})).accepted);
  const std::vector<std::string> faults = Faults(Take(bus, a));
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_LT(faults[0].size(), 1024u);
  EXPECT_NE(faults[0].find("<messageType>kestro.SuiteMessage.yyy"), std::string::npos);
  EXPECT_NE(faults[0].find("<endPointId>9</endPointId>"), std::string::npos) << faults[0];
}

// A host that stops polling fills its own share only: the others are served,
// a message to it and to others reaches the others, and the sender hears
// which destination had no room.
TEST_F(BusTest, StuckHostFillsOnlyItsOwnShare) {
  BusSettings settings;
  settings.maxQueueBytes = 16 * 1024;
  settings.maxQueuedBytes = 64 * 1024;
  Bus bus(settings);
  Bus::Poll a = Register(bus, "a");
  Bus::Poll stuck = Register(bus, "stuck");  // endpoint 2
  Bus::Poll c = Register(bus, "c");          // endpoint 3
  for (Bus::Poll *poll : {&a, &stuck, &c}) Take(bus, *poll);
  const std::string big(2000, 'x');  // 4000 bytes as UTF-16, and the overhead
  int accepted = 0;
  Bus::Outcome outcome;
  while ((outcome = bus.RouteSuiteMessage({"a", "c"}, Note(big), kNote, To({"2"}))).accepted) {
    ASSERT_LT(++accepted, 100);
  }
  EXPECT_EQ(accepted, 4);  // it takes events while it holds less than its share
  EXPECT_NE(outcome.message.find("endpoint 2 is full"), std::string::npos) << outcome.message;
  EXPECT_LT(bus.QueuedBytes(), settings.maxQueueBytes + 5000);

  EXPECT_TRUE(bus.RouteSuiteMessage({"a", "c"}, Note(big), kNote, To({"3"})).accepted);
  EXPECT_TRUE(bus.RouteSuiteMessage({"a", "c"}, Note(big), kNote, To({"2", "3"})).accepted);
  EXPECT_TRUE(bus.RouteSuiteMessage({"a", "c"}, Note(big), kNote, {}).accepted);
  EXPECT_EQ(Notes(Take(bus, c)), 3u);
  const std::vector<std::string> faults = Faults(Take(bus, a));
  ASSERT_EQ(faults.size(), 2u);
  for (const std::string &fault : faults) {
    EXPECT_NE(fault.find("<endPointId>2</endPointId>"), std::string::npos) << fault;
  }
  EXPECT_EQ(Notes(Take(bus, stuck)), 4u);
}

// The errors a dispatch is owed are events of the sender's queue like any:
// they too are taken only while it holds less than its share, however large
// the destinations they name.
TEST_F(BusTest, ErrorsOwedToTheSenderStayWithinItsShare) {
  BusSettings settings;
  settings.maxQueueBytes = 16 * 1024;
  settings.maxQueuedBytes = 1 << 20;
  Bus bus(settings);
  Bus::Poll a = Register(bus, "a");
  Take(bus, a);
  std::vector<EndPoint> nobody = To(std::vector<std::string>(40, "9"));
  const std::string appId(2000, 'a');  // each error holds 4000 bytes of it as UTF-16
  for (std::size_t i = 0; i < nobody.size(); ++i) {
    nobody[i].SetId(("nobody-" + std::to_string(i)).c_str());
    nobody[i].SetAppId(appId.c_str());
  }
  const Bus::Outcome refused = bus.RouteSuiteMessage({"a", "c"}, Note("x"), kNote, nobody);
  EXPECT_FALSE(refused.accepted);
  EXPECT_NE(refused.message.find("endpoint 1 is full (16384 bytes)"), std::string::npos)
      << refused.message;
  EXPECT_EQ(bus.QueuedBytes(), 0u);
  // As many as fit are owed to a dispatch that names them alone.
  nobody.resize(3);
  EXPECT_TRUE(bus.RouteSuiteMessage({"a", "c"}, Note("x"), kNote, nobody).accepted);
  EXPECT_EQ(Faults(Take(bus, a)).size(), 3u);
}

// Endpoint lists owed past the cap on all queued bytes make no dispatch fail
// that queues nothing, nor one to a queue with room once the bytes are
// freed.
TEST_F(BusTest, OwedListsPastTheCapFailNoUnrelatedDispatch) {
  BusSettings settings;
  settings.maxQueuedBytes = 16 * 1024;
  Bus bus(settings);
  Bus::Poll a = Register(bus, "a");  // polls once, then not
  Register(bus, "sender");
  Take(bus, a);
  const std::string big(2000, 'x');
  while (bus.RouteSuiteMessage({"sender", "c"}, Note(big), kNote, To({"1"})).accepted) {
  }
  for (int i = 0; bus.QueuedBytes() <= settings.maxQueuedBytes; ++i) {
    ASSERT_LT(i, 100);
    Register(bus, "late-" + std::to_string(i));
  }
  Bus::Poll alone;
  ASSERT_TRUE(bus.BeginPoll({"alone", "other"}, Str("app"), Str("1"), 1, &waker_, alone));
  EXPECT_TRUE(bus.RouteSuiteMessage({"alone", "other"}, Note(big), kNote, {}).accepted);
  Take(bus, a);
  EXPECT_TRUE(bus.RouteSuiteMessage({"sender", "c"}, Note(big), kNote, To({"1"})).accepted);
}

TEST_F(BusTest, PollOnANewConnectionAfterTheOldOneClosedGetsTheListAgain) {
  Bus bus(BusSettings{});
  Bus::Poll first = Register(bus, "a", 1);
  ASSERT_EQ(Take(bus, first).size(), 1u);
  // A poll on another connection while the first is open owes nothing.
  Bus::Poll second = Register(bus, "a", 2);
  EXPECT_TRUE(Take(bus, second).empty());
  bus.ConnectionClosed(2);
  Bus::Poll third = Register(bus, "a", 3);
  const std::vector<BusEvent> events = Take(bus, third);
  ASSERT_EQ(events.size(), 1u);
  ostrel::kestro::impl::GetEndPointsMessage list;
  list.SetData(Field(events[0], "data").c_str());
  EXPECT_EQ(IdOf(list.GetSourceEndPoint()), "1");  // the endpoint stays
  EXPECT_EQ(list.GetResultCount(), 1u);
  // Once: the next poll on that connection owes nothing.
  Bus::Poll fourth = Register(bus, "a", 3);
  EXPECT_TRUE(Take(bus, fourth).empty());
}

// The same when the poll on the new connection comes before the old
// connection is seen to close: the list is owed once it closes.
TEST_F(BusTest, PollOnANewConnectionBeforeTheOldOneClosedGetsTheListWhenItCloses) {
  Bus bus(BusSettings{});
  Bus::Poll first = Register(bus, "a", 1);
  ASSERT_EQ(Take(bus, first).size(), 1u);
  Bus::Poll second = Register(bus, "a", 2);  // held
  std::vector<BusEvent> none;
  EXPECT_EQ(bus.Take(second, none, false), Bus::PollState::kWaiting);
  const int wakes = waker_.wakes;
  bus.ConnectionClosed(1);
  EXPECT_GT(waker_.wakes, wakes) << "the held poll is not woken";
  const std::vector<BusEvent> events = Take(bus, second);
  ASSERT_EQ(events.size(), 1u);
  ostrel::kestro::impl::GetEndPointsMessage list;
  list.SetData(Field(events[0], "data").c_str());
  EXPECT_EQ(IdOf(list.GetSourceEndPoint()), "1");
  // Once; and the registration stays, polling on its open connection.
  Bus::Poll third = Register(bus, "a", 2);
  EXPECT_TRUE(Take(bus, third).empty());
  EXPECT_EQ(bus.RegistrationCount(), 1u);
}

TEST_F(BusTest, MessagesDroppedWithADepartedRegistrationAreReportedToTheirSenders) {
  BusSettings settings;
  settings.idle = 1000;
  settings.grace = 0;
  Bus bus(settings);
  Bus::Poll a = Register(bus, "a", 1);
  Bus::Poll b = Register(bus, "b", 2);  // endpoint 2
  Bus::Poll c = Register(bus, "c", 3);
  for (Bus::Poll *poll : {&a, &b, &c}) Take(bus, *poll);
  ASSERT_TRUE(bus.RouteSuiteMessage({"a", "c"}, Note("lost"), kNote, To({"2"})).accepted);
  ASSERT_TRUE(bus.RouteSuiteMessage({"a", "c"}, Note("all"), kNote, {}).accepted);
  ASSERT_TRUE(bus.RouteSuiteMessage({"c", "c"}, Note("gone"), kNote, To({"2"})).accepted);
  // A sender that has not polled yet is told when it has events kept, as
  // for an unknown destination; one without is not given a queue for it.
  ASSERT_TRUE(bus.RouteSuiteMessage({"early", "c"}, Note("early"), kNote, To({"2", "9"})).accepted);
  ASSERT_TRUE(bus.RouteSuiteMessage({"ghost", "c"}, Note("ghost"), kNote, To({"2"})).accepted);
  bus.ConnectionClosed(3);  // c goes with b: nobody to tell
  bus.ConnectionClosed(2);
  std::thread housekeeping([&] {
    qkfoundation::ncomm::NCPoolScope pool;
    bus.Housekeep();
  });
  const bool departed = Eventually([&] { return bus.RegistrationCount() == 1; });
  const std::vector<BusEvent> events = Take(bus, a);
  Bus::Poll early = Register(bus, "early", 4);
  const std::vector<BusEvent> kept = Take(bus, early);
  Bus::Poll ghost = Register(bus, "ghost", 5);
  const std::vector<BusEvent> none = Take(bus, ghost);
  bus.Stop(Bus::StopReason::kSignal);
  housekeeping.join();
  ASSERT_TRUE(departed);
  EXPECT_EQ(Faults(kept).size(), 2u);  // for 9 at once, for b when it went
  EXPECT_TRUE(Faults(none).empty());
  const std::vector<std::string> faults = Faults(events);
  ASSERT_EQ(faults.size(), 3u);  // two for b, one for c
  std::size_t forB = 0;
  for (const std::string &fault : faults) {
    EXPECT_NE(fault.find("<messageType>kestro.SuiteMessage.test.Note</messageType>"),
              std::string::npos)
        << fault;
    forB += fault.find("<endPointId>2</endPointId>") != std::string::npos;
  }
  EXPECT_EQ(forB, 2u);
}

// A held poll of `session` whose waker is `waker`, its arrival list taken.
Bus::Poll HeldPoll(Bus &bus, const std::string &session, PollWaker &waker) {
  Bus::Poll poll;
  EXPECT_TRUE(bus.BeginPoll({session, "c"}, Str("app"), Str("1"), 1, &waker, poll));
  std::vector<BusEvent> lists;
  EXPECT_EQ(bus.Take(poll, lists, true), Bus::PollState::kEvents);
  EXPECT_TRUE(bus.BeginPoll({session, "c"}, Str("app"), Str("1"), 1, &waker, poll));
  return poll;
}

TEST_F(BusTest, DispatchUnderDirectRepliesAnswersTheHeldPollFromItsThread) {
  Bus bus(BusSettings{});
  Register(bus, "sender");
  DeliveryWaker waker;
  Bus::Poll held = HeldPoll(bus, "held", waker);
  std::vector<BusEvent> none;
  ASSERT_EQ(bus.Take(held, none, false), Bus::PollState::kWaiting);
  const std::size_t before = bus.QueuedBytes();
  {
    Bus::DirectReplies direct;
    for (const char *data : {"one", "two"}) {
      ASSERT_TRUE(
          bus.RouteSuiteMessage({"sender", "c"}, Note(data), "kestro.SuiteMessage.test.Note", {})
              .accepted);
    }
    // Taken at the first, handed over only by Write; the second waits for
    // the next poll.
    EXPECT_TRUE(waker.delivered.empty());
    direct.Write();
  }
  EXPECT_EQ(waker.wakes, 0);
  ASSERT_EQ(waker.delivered.size(), 1u);
  ASSERT_EQ(waker.delivered[0].size(), 1u);
  EXPECT_EQ(Field(waker.delivered[0][0], "data"), "one");
  // The poll's own thread replies to nothing, whatever comes after: a newer
  // poll
  // answered the same way (on another connection), the stop, the end of
  // its hold.
  DeliveryWaker newerWaker;
  Bus::Poll newer;
  ASSERT_TRUE(bus.BeginPoll({"held", "c"}, Str("app"), Str("1"), 1, &newerWaker, newer));
  EXPECT_GT(bus.QueuedBytes(), before);  // "two"
  {
    Bus::DirectReplies direct;
    ASSERT_TRUE(
        bus.RouteSuiteMessage({"sender", "c"}, Note("three"), "kestro.SuiteMessage.test.Note", {})
            .accepted);
  }
  ASSERT_EQ(newerWaker.delivered.size(), 1u);
  EXPECT_EQ(newerWaker.delivered[0].size(), 2u);  // "two", "three"
  bus.Stop(Bus::StopReason::kSignal);
  for (Bus::Poll *poll : {&held, &newer}) {
    std::vector<BusEvent> events;
    EXPECT_EQ(bus.Take(*poll, events, true), Bus::PollState::kDelivered);
    EXPECT_TRUE(events.empty());
  }
  EXPECT_EQ(waker.wakes + newerWaker.wakes, 0);
  EXPECT_EQ(bus.QueuedBytes(), before);
}

TEST_F(BusTest, HeldPollIsWokenWhenItsReplyIsNotForTheDispatchingThread) {
  struct Case {
    const char *name;
    bool direct;  // the dispatch runs under DirectReplies
    bool claims;  // the waker lets it
    std::size_t size;
  };
  const std::size_t small = 100;
  const std::size_t large = Bus::DirectReplies::kMaxDeliveredBytes;  // twice that as UTF-16
  const Case cases[] = {
      {"no DirectReplies", false, true, small},
      {"the waker does not claim", true, false, small},
      {"too large a reply", true, true, large},
  };
  for (const Case &c : cases) {
    Bus bus(BusSettings{});
    Register(bus, "sender");
    DeliveryWaker waker;
    waker.claims = c.claims;
    Bus::Poll held = HeldPoll(bus, "held", waker);
    {
      std::unique_ptr<Bus::DirectReplies> direct;
      if (c.direct) direct = std::make_unique<Bus::DirectReplies>();
      ASSERT_TRUE(bus.RouteSuiteMessage({"sender", "c"}, Note(std::string(c.size, 'x')),
                                        "kestro.SuiteMessage.test.Note", {})
                      .accepted)
          << c.name;
    }
    EXPECT_EQ(waker.wakes, 1) << c.name;
    EXPECT_TRUE(waker.delivered.empty()) << c.name;
    std::vector<BusEvent> events;
    EXPECT_EQ(bus.Take(held, events, false), Bus::PollState::kEvents) << c.name;
    EXPECT_EQ(events.size(), 1u) << c.name;
  }
}

TEST_F(BusTest, DirectRepliesHandsOverWhatItTookWhenItEndsWithoutWrite) {
  Bus bus(BusSettings{});
  Register(bus, "sender");
  DeliveryWaker waker;
  Bus::Poll held = HeldPoll(bus, "held", waker);
  try {
    Bus::DirectReplies direct;
    ASSERT_TRUE(
        bus.RouteSuiteMessage({"sender", "c"}, Note("late"), "kestro.SuiteMessage.test.Note", {})
            .accepted);
    throw std::runtime_error("the dispatch fails after the routing");
  } catch (std::runtime_error &) {
  }
  ASSERT_EQ(waker.delivered.size(), 1u);  // its poll's thread would wait for it
  EXPECT_EQ(Field(waker.delivered[0].at(0), "data"), "late");
  std::vector<BusEvent> none;
  EXPECT_EQ(bus.Take(held, none, true), Bus::PollState::kDelivered);
}

}  // namespace
}  // namespace brokertest
