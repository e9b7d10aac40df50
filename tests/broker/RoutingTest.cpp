// What the broker does with polls and dispatched events: registrations and
// their endpoint lists, holding, superseding and answering polls, and the
// routing of suite messages.

#include <algorithm>
#include <map>

#include "BrokerTestSupport.h"
#include "kestro/ErrorMessage.h"

namespace brokertest {
namespace {

using Ids = std::vector<std::string>;

// Runs each test against a broker started for it and drives that broker through hosts that
// dispatch and poll as suite applications do. An event stays queued until a poll takes it and an
// empty poll is held, so a test has to empty the queues left by earlier steps before it counts
// what a later step brings.
class RoutingTest : public BrokerTest {
 protected:
  // Three hosts on the bus, each joined (its arrival lists taken).
  void JoinThree(const std::vector<std::string> &arguments = {}) {
    StartBroker(arguments);
    // Each host joins before the next one is made, so index order is registration order, which the
    // endpoint lists are expected to follow.
    for (const char *app : {"com.example.A", "com.example.B", "com.example.C"}) {
      TestHost &host = Host(app);
      host.Join();
      // The pointers are used until the end of the test, so the object behind the reference must
      // not move when later hosts are added.
      hosts.push_back(&host);
    }
    // Take the list that the later arrivals left for the earlier hosts (the
    // last one has none: a poll of it would wait).
    for (TestHost *host : {hosts[0], hosts[1]}) {
      const std::vector<EndPointList> lists = Lists(host->Poll());
      // Host 0 has seen two arrivals since it joined, yet exactly one list with all three ids is
      // expected: a newer list takes the place of one not yet fetched. ASSERT compiles only in a
      // function returning void, so the hosts are handed over in a member.
      ASSERT_EQ(lists.size(), 1u) << Log();
      EXPECT_EQ(lists[0].ids.size(), 3u);
    }
  }
  // Keeps the order of the events and skips those of other types. A reply without lists gives an
  // empty vector, so callers check the size or use at(), which throws and fails the test.
  static std::vector<EndPointList> Lists(const PollReply &reply) {
    std::vector<EndPointList> lists;
    for (const Event &event : reply.events) {
      if (event.type == "kestro.GetEndPoints") lists.push_back(ReadEndPointList(event));
    }
    return lists;
  }
  // Empty until JoinThree has run; then A, B and C at 0, 1 and 2.
  std::vector<TestHost *> hosts;
};

TEST_F(RoutingTest, ArrivalsSendEveryRegistrationOfTheChannelTheListInOrder) {
  StartBroker();
  TestHost &a = Host("com.example.A");
  // The first poll is what registers the host, and its reply already carries the list with the
  // host itself in it.
  PollReply first = a.Poll();
  ASSERT_EQ(first.events.size(), 1u) << Log();
  const Event &own = first.events[0];
  EXPECT_EQ(own.type, "kestro.GetEndPoints");
  EXPECT_EQ(own.appId, "com.ostrel.OstrelIPCBroker");
  EXPECT_FALSE(own.appVersion.empty());
  const EndPointList alone = ReadEndPointList(own);
  EXPECT_FALSE(alone.refresh);
  EXPECT_EQ(alone.ids, Ids{alone.source});

  TestHost &b = Host("com.example.B");
  // B has to poll first: its poll makes the registration that queues a new list for A. The other
  // way round, A's poll would be held with nothing to bring.
  const EndPointList bList = Lists(b.Poll()).at(0);
  const EndPointList aList = Lists(a.Poll()).at(0);
  EXPECT_NE(bList.source, alone.source);
  EXPECT_EQ(aList.source, alone.source);
  EXPECT_EQ(aList.ids, (Ids{alone.source, bList.source}));
  EXPECT_EQ(bList.ids, aList.ids);

  // Another channel is another bus.
  TestHost &c = Host("com.example.C", "kestro.other.channel");
  const EndPointList cList = Lists(c.Poll()).at(0);
  EXPECT_EQ(cList.ids, Ids{cList.source});
}

TEST_F(RoutingTest, DepartureAfterTheGraceSendsTheListWithoutTheHost) {
  StartBroker({"--grace", "0.2"});
  TestHost &a = Host("com.example.A");
  a.Join();
  TestHost &b = Host("com.example.B");
  b.Join();
  // Takes the list of B's arrival, so that the next poll can only be answered by B's departure.
  ASSERT_EQ(Lists(a.Poll()).at(0).ids.size(), 2u);
  b.Close();
  const PollReply left = a.Poll();  // held until the departure
  ASSERT_EQ(Lists(left).size(), 1u) << Log();
  EXPECT_EQ(Lists(left)[0].ids, Ids{a.EndPointId()});
}

// The hold of 3 s is longer than the grace of 2 s, so A's last poll is still open when the grace
// would end. A wrongly reported departure would show up in it as an event.
TEST_F(RoutingTest, HostThatPollsAgainWithinTheGraceKeepsItsEndpointAndItsEvents) {
  StartBroker({"--grace", "2", "--hold", "3"});
  TestHost &a = Host("com.example.A");
  a.Join();
  TestHost &b = Host("com.example.B");
  b.Join();
  a.Poll();  // B's arrival
  const std::string before = b.EndPointId();
  b.Reconnect();  // the old connections close: the grace begins
  // B has no open connection at this point. Status 0 shows that the message is accepted for the
  // registration, which outlives its connections during the grace.
  ASSERT_EQ(a.Dispatch("kestro.SuiteMessage.test.Note", SuiteData("kept", {before})).status, 0);
  const PollReply back = b.Poll();
  // The kept message, then the list that a poll on a new connection gets.
  ASSERT_EQ(back.events.size(), 2u) << Log();
  EXPECT_EQ(PayloadOf(back.events[0]), "kept");
  ASSERT_EQ(back.events[1].type, "kestro.GetEndPoints");
  EXPECT_EQ(ReadEndPointList(back.events[1]).source, before);
  // Past the grace no departure reaches A: its poll runs out empty.
  const PollReply quiet = a.Poll();
  EXPECT_TRUE(quiet.ok);
  EXPECT_FALSE(quiet.hasEvents) << Log();
}

// A message accepted for a host that then goes without taking it is
// reported to its sender as for an unknown destination.
TEST_F(RoutingTest, MessageDroppedWithADepartedHostIsReportedToItsSender) {
  // A hold of 5 s against a grace of 0.2 s keeps A's poll open well past B's departure.
  StartBroker({"--grace", "0.2", "--hold", "5"});
  TestHost &a = Host("com.example.A");
  a.Join();
  TestHost &b = Host("com.example.B");
  b.Join();
  a.Poll();  // B's arrival
  ASSERT_EQ(a.Dispatch("kestro.SuiteMessage.test.Note", SuiteData("lost", {b.EndPointId()})).status,
            0);
  b.Close();
  std::vector<Event> events;
  // The error and the new endpoint list may come in one reply or in two, so polls are added up
  // until two events are there. The limit of three ends the loop if one of them never comes.
  for (int i = 0; i < 3 && events.size() < 2; ++i) {
    const PollReply reply = a.Poll();  // held until the departure
    ASSERT_TRUE(reply.ok) << reply.failure;
    events.insert(events.end(), reply.events.begin(), reply.events.end());
  }
  std::vector<std::string> faults;
  for (const Event &event : events) {
    if (event.type != "kestro.ErrorMessage") continue;
    using ostrel::kestro::api5::ErrorMessage;
    ErrorMessage error;
    error.SetData(event.data.c_str());
    EXPECT_EQ(TextOf(error, &ErrorMessage::GetErrorSize, &ErrorMessage::GetError),
              "DestinationUnreachable");
    faults.push_back(TextOf(error, &ErrorMessage::GetFaultSize, &ErrorMessage::GetFault));
  }
  ASSERT_EQ(faults.size(), 1u) << Log();
  EXPECT_NE(faults[0].find("kestro.SuiteMessage.test.Note"), std::string::npos) << faults[0];
  EXPECT_NE(faults[0].find("<endPointId>" + b.EndPointId() + "</endPointId>"), std::string::npos)
      << faults[0];
  EXPECT_EQ(std::count_if(events.begin(), events.end(),
                          [](const Event &e) { return e.type == "kestro.GetEndPoints"; }),
            1);  // the departure
}

struct RouteCase {
  // Becomes part of the test's name, so it must be unique in the list and made of letters and
  // digits.
  const char *name;
  // Destinations by host index (0 to 2), -1 for an endpoint that is nobody.
  std::vector<int> to;
  // The hosts not listed here are checked too: they must get no copy.
  std::vector<int> receivers;  // hosts that get the message
  int unreachable;             // DestinationUnreachable errors for the sender (host 0)
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RouteCase; without it a failure would show the raw bytes of the struct.
void PrintTo(const RouteCase &c, std::ostream *out) {
  *out << c.name;
}

class RouteTest : public RoutingTest, public ::testing::WithParamInterface<RouteCase> {};

// Sends one message, then a marker to each host, and reads each host's queue with a single poll.
// The marker gives even a host that should get nothing an event, so its poll returns at once and
// the absence of the message can be checked without waiting out the hold.
TEST_P(RouteTest, SuiteMessagesGoWhereTheirDestinationsSay) {
  const RouteCase &c = GetParam();
  JoinThree();
  Ids to;
  for (int index : c.to) to.push_back(index < 0 ? "999" : hosts[index]->EndPointId());
  const DispatchReply sent =
      hosts[0]->Dispatch("kestro.SuiteMessage.test.Note", SuiteData("hello", to));
  ASSERT_TRUE(sent.ok) << sent.failure;
  EXPECT_EQ(sent.status, 0) << sent.message;

  // Each host's marker to itself comes after whatever the message queued.
  for (TestHost *host : hosts) {
    // The reply to each dispatch is awaited, so all events are queued before the first poll and
    // one reply holds everything for a host.
    ASSERT_EQ(host->Dispatch("kestro.SuiteMessage.test.Marker", SuiteData("", {host->EndPointId()}))
                  .status,
              0);
  }
  for (int index = 0; index < 3; ++index) {
    const PollReply reply = hosts[index]->Poll();
    ASSERT_TRUE(reply.ok) << reply.failure;
    const std::vector<Event> &events = reply.events;
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().type, "kestro.SuiteMessage.test.Marker");
    const bool receiver = std::count(c.receivers.begin(), c.receivers.end(), index) > 0;
    const long notes = std::count_if(events.begin(), events.end(), [](const Event &e) {
      return e.type == "kestro.SuiteMessage.test.Note";
    });
    // Exactly one copy, however often a host is named: destinations {1, 1} still give host 1 a
    // single note.
    EXPECT_EQ(notes, receiver ? 1 : 0) << "host " << index << "\n" << Log();
    for (const Event &event : events) {
      if (event.type != "kestro.SuiteMessage.test.Note") continue;
      EXPECT_EQ(event.appId, "com.example.A");
      EXPECT_EQ(event.appVersion, "1.0");
      EXPECT_EQ(PayloadOf(event), "hello");
      EXPECT_FALSE(event.hasExtensionId);
    }
    const long errors = std::count_if(events.begin(), events.end(), [](const Event &e) {
      return e.type == "kestro.ErrorMessage";
    });
    // Only the sender hears of an unknown destination. For {1, -1}, host 1 gets the note and host
    // 0 one error.
    EXPECT_EQ(errors, index == 0 ? c.unreachable : 0) << "host " << index;
  }
}

TEST_F(RoutingTest, AnExtensionIdTravelsWithItsMessage) {
  JoinThree();
  ASSERT_EQ(hosts[0]
                ->Dispatch("kestro.SuiteMessage.test.Note",
                           SuiteData("hello", {hosts[1]->EndPointId()}), "com.example.A.plugin")
                .status,
            0);
  const PollReply reply = hosts[1]->Poll();
  ASSERT_TRUE(reply.ok) << reply.failure;
  // JoinThree left this queue empty, so the message is the only event.
  ASSERT_EQ(reply.events.size(), 1u) << Log();
  EXPECT_TRUE(reply.events[0].hasExtensionId);
  EXPECT_EQ(reply.events[0].extensionId, "com.example.A.plugin");
  EXPECT_EQ(PayloadOf(reply.events[0]), "hello");
}

// An empty destination list means every host but the sender; the sender gets its own message only
// when it names itself.
INSTANTIATE_TEST_SUITE_P(
    Destinations, RouteTest,
    ::testing::Values(RouteCase{"One", {1}, {1}, 0}, RouteCase{"Two", {1, 2}, {1, 2}, 0},
                      RouteCase{"TwiceTheSame", {1, 1}, {1}, 0},
                      RouteCase{"NoneIsEveryOther", {}, {1, 2}, 0},
                      RouteCase{"Unknown", {-1}, {}, 1},
                      RouteCase{"UnknownAndOne", {1, -1}, {1}, 1}, RouteCase{"Self", {0}, {0}, 0},
                      RouteCase{"SelfAndOne", {0, 1}, {0, 1}, 0}),
    [](const ::testing::TestParamInfo<RouteCase> &info) { return info.param.name; });

TEST_F(RoutingTest, UnreachableDestinationIsNamedInTheFault) {
  JoinThree();
  // The dispatch itself still succeeds with status 0; the failure comes later as an event in the
  // sender's poll.
  ASSERT_EQ(hosts[0]->Dispatch("kestro.SuiteMessage.test.Note", SuiteData("x", {"4711"})).status,
            0);
  const PollReply reply = hosts[0]->Poll();
  ASSERT_EQ(reply.events.size(), 1u) << Log();
  using ostrel::kestro::api5::ErrorMessage;
  ErrorMessage error;
  error.SetData(reply.events[0].data.c_str());
  EXPECT_EQ(TextOf(error, &ErrorMessage::GetErrorSize, &ErrorMessage::GetError),
            "DestinationUnreachable");
  const std::string faultText = TextOf(error, &ErrorMessage::GetFaultSize, &ErrorMessage::GetFault);
  EXPECT_NE(faultText.find("kestro.SuiteMessage.test.Note"), std::string::npos) << faultText;
  EXPECT_NE(faultText.find("<endPointId>4711</endPointId>"), std::string::npos) << faultText;
  EXPECT_EQ(reply.events[0].appId, "com.ostrel.OstrelIPCBroker");
}

TEST_F(RoutingTest, HeldPollIsAnsweredByADispatchWithEveryEventInOrder) {
  JoinThree();
  std::future<PollReply> held = hosts[1]->PollLater();
  for (const char *payload : {"one", "two", "three"}) {
    ASSERT_EQ(hosts[0]
                  ->Dispatch("kestro.SuiteMessage.test.Note",
                             SuiteData(payload, {hosts[1]->EndPointId()}))
                  .status,
              0);
  }
  std::vector<std::string> payloads;
  PollReply reply = held.get();
  for (;;) {
    ASSERT_TRUE(reply.ok) << reply.failure;
    for (const Event &event : reply.events) payloads.push_back(PayloadOf(event));
    // Stops before another poll, which would be held because nothing is left to fetch.
    if (payloads.size() >= 3) break;
    reply = hosts[1]->Poll();  // the dispatch may have come between two events
  }
  EXPECT_EQ(payloads, (Ids{"one", "two", "three"}));
}

TEST_F(RoutingTest, NewerPollAnswersTheOlderAtOnceWithoutEvents) {
  JoinThree();
  // Two request services of one host, as after a failed pass. Whichever
  // poll the broker takes first is the older one: it is answered at once,
  // while the other is held for the 30 s of the hold.
  TestHost other(path_, hosts[1]->Session(), hosts[1]->AppId());
  std::future<PollReply> polls[2] = {hosts[1]->PollLater(), other.PollLater()};
  int answered = -1;
  ASSERT_TRUE(Eventually([&] {
    for (int i = 0; i < 2; ++i) {
      // A wait of zero only looks whether the reply is there, so neither poll blocks the check of
      // the other.
      if (polls[i].wait_for(std::chrono::seconds(0)) == std::future_status::ready) answered = i;
    }
    return answered >= 0;
  })) << Log();
  const PollReply older = polls[answered].get();
  EXPECT_TRUE(older.ok) << older.failure;
  EXPECT_EQ(older.status, 0);
  EXPECT_FALSE(older.hasEvents);
  // The newer poll gets what comes next.
  ASSERT_EQ(
      hosts[0]
          ->Dispatch("kestro.SuiteMessage.test.Note", SuiteData("later", {hosts[1]->EndPointId()}))
          .status,
      0);
  // The indexes are 0 and 1, so 1 - answered is the poll still held.
  const PollReply newer = polls[1 - answered].get();
  ASSERT_EQ(newer.events.size(), 1u) << Log();
  EXPECT_EQ(PayloadOf(newer.events[0]), "later");
}

TEST_F(RoutingTest, PollWithoutEventsIsAnsweredAfterTheHoldWithoutEventList) {
  StartBroker({"--hold", "0.3"});
  TestHost &a = Host("com.example.A");
  // Joining takes the arrival list; otherwise the timed poll would be answered at once with it.
  a.Join();
  const auto start = std::chrono::steady_clock::now();
  const PollReply reply = a.Poll();
  const double waited =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_TRUE(reply.ok) << reply.failure;
  EXPECT_EQ(reply.status, 0);
  EXPECT_FALSE(reply.hasEvents);
  // The hold is 0.3 s; 10 ms are allowed for timing differences.
  EXPECT_GE(waited, 0.29);  // never an empty answer at once
}

TEST_F(RoutingTest, EndPointRequestIsAnsweredWithTheRefreshFlag) {
  JoinThree();
  ASSERT_EQ(hosts[1]->Dispatch("kestro.GetEndPoints", "").status, 0);
  const std::vector<EndPointList> lists = Lists(hosts[1]->Poll());
  ASSERT_EQ(lists.size(), 1u) << Log();
  EXPECT_TRUE(lists[0].refresh);
  EXPECT_EQ(lists[0].source, hosts[1]->EndPointId());
  // The order is that of registration, not led by the host that asked.
  EXPECT_EQ(lists[0].ids,
            (Ids{hosts[0]->EndPointId(), hosts[1]->EndPointId(), hosts[2]->EndPointId()}));
}

// The host is not registered yet when it dispatches, but what it causes is kept for it. The
// arrival list comes last because only the poll makes the registration.
TEST_F(RoutingTest, EventsForASenderBeforeItsFirstPollWaitForIt) {
  StartBroker();
  TestHost &a = Host("com.example.A");
  ASSERT_EQ(a.Dispatch("kestro.GetEndPoints", "").status, 0);
  ASSERT_EQ(a.Dispatch("kestro.SuiteMessage.test.Note", SuiteData("x", {"404"})).status, 0);
  const PollReply first = a.Poll();
  ASSERT_EQ(first.events.size(), 3u) << Log();
  EXPECT_EQ(first.events[0].type, "kestro.GetEndPoints");  // the refresh answer
  EXPECT_TRUE(ReadEndPointList(first.events[0]).refresh);
  EXPECT_EQ(first.events[1].type, "kestro.ErrorMessage");
  EXPECT_EQ(first.events[2].type, "kestro.GetEndPoints");  // the arrival
  EXPECT_FALSE(ReadEndPointList(first.events[2]).refresh);
}

TEST_F(RoutingTest, OtherTypesAreAcceptedAndNotRouted) {
  JoinThree({"--verbose"});
  for (const char *type :
       {"kestro.ErrorMessage", "kestro.Unknown", "kestro.ControlMessage.LaunchApp.Response"}) {
    EXPECT_EQ(hosts[0]->Dispatch(type, "<data/>").status, 0) << type;
  }
  // Without destinations the marker goes to hosts 1 and 2. Had one of the types above been routed
  // to host 1, it would stand before the marker and the count would be more than one.
  ASSERT_EQ(hosts[0]->Dispatch("kestro.SuiteMessage.test.Marker", SuiteData("end", {})).status, 0);
  const PollReply reply = hosts[1]->Poll();
  ASSERT_EQ(reply.events.size(), 1u) << Log();
  EXPECT_EQ(reply.events[0].type, "kestro.SuiteMessage.test.Marker");
  EXPECT_NE(ReadFile(LogPath()).find("Not routed: kestro.Unknown"), std::string::npos) << Log();
}

// Connections and registrations are logged always; what comes per message
// only with --verbose.
class LogLevelTest : public RoutingTest {
 protected:
  // Causes each kind of per-message line once, then expects all of them in the log or none,
  // depending on `verbose`. The lines on connections and registrations must be there either way.
  void CheckPerMessageLines(bool verbose) {
    JoinThree(verbose ? std::vector<std::string>{"--verbose"} : std::vector<std::string>{});
    ASSERT_EQ(hosts[0]
                  ->Dispatch("kestro.SuiteMessage.test.Note",
                             SuiteData("hello", {hosts[1]->EndPointId()}))
                  .status,
              0);
    ASSERT_EQ(hosts[0]->Dispatch("kestro.Unknown", "<data/>").status, 0);
    ASSERT_EQ(hosts[0]->Dispatch("kestro.GetEndPoints", "").status, 0);
    ASSERT_EQ(hosts[1]->Poll().events.size(), 1u) << Log();
    // One event only: the answer to the endpoint request. The unknown type brings its sender
    // nothing.
    ASSERT_EQ(hosts[0]->Poll().events.size(), 1u) << Log();
    // Every line is written before the reply it goes with.
    const std::string log = ReadFile(LogPath());
    EXPECT_NE(log.find(" opened"), std::string::npos) << log;  // a connection
    EXPECT_NE(log.find("Registration of endpoint " + hosts[2]->EndPointId() + " made"),
              std::string::npos)
        << log;
    for (const char *line : {"Routed kestro.SuiteMessage.test.Note", "Not routed: kestro.Unknown",
                             "Sent the endpoint list of channel"}) {
      // Compares presence with the flag, so a line missing with --verbose fails just as one logged
      // without it.
      EXPECT_EQ(log.find(line) != std::string::npos, verbose) << line << "\n" << log;
    }
  }
};

TEST_F(LogLevelTest, PerMessageLinesAreLeftOutByDefault) {
  CheckPerMessageLines(false);
}

TEST_F(LogLevelTest, PerMessageLinesAreLoggedWhenVerbose) {
  CheckPerMessageLines(true);
}

}  // namespace
}  // namespace brokertest
