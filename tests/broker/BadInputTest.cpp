// Bad input and limits: malformed requests are answered and the connection
// goes on; an undecodable or oversized value ends its own connection only; a
// full queue, too many connections and too many unclaimed events are refused
// without losing what was accepted.

#include <filesystem>
#include <thread>

#include "BrokerTestSupport.h"
#include "RawClient.h"
#include "data/IQKNull.h"
#include "system/QKSysError.h"

namespace brokertest {
namespace {

IQKType *Request(const char *call, IQKType *params) {
  IQKType *items[] = {Str(call), params};
  return IQKList::List(2, items);
}

IQKMap *Map(std::initializer_list<std::pair<const char *, IQKType *>> entries) {
  IQKMutableMap *map = IQKMutableMap::Map(8);
  for (const auto &entry : entries) map->Set(Str(entry.first), entry.second);
  return map;
}

// A long poll of the host `session` on the test channel.
IQKType *PollOf(const char *session, const char *appId) {
  return Request("mivo.waitforevent", Map({{"xwi.serviceId", Str("kestro.test.channel")},
                                           {"sessionid", Str(session)},
                                           {"appid", Str(appId)},
                                           {"appversion", Str("1.0")},
                                           {"libversion", IQKNumber::Int(1)}}));
}

IQKMap *GoodEvent() {
  return Map({{"type", Str("kestro.GetEndPoints")},
              {"appid", Str("com.example.Raw")},
              {"appversion", Str("1.0")},
              {"sessionid", Str("raw")}});
}

// Wire bytes, written out.
using Bytes = std::vector<uint8_t>;

Bytes Word(uint32_t value) {
  return {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes &part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// A whole string value.
Bytes StringValue(const std::string &text) {
  Bytes bytes = Join({Word(4), Word(static_cast<uint32_t>(text.size()))});
  bytes.insert(bytes.end(), text.begin(), text.end());
  bytes.resize((bytes.size() + 3) & ~std::size_t(3), 0);
  return bytes;
}

// The opening of a dispatch whose parameter map announces `entries`.
Bytes DispatchWithParams(uint32_t entries) {
  return Join({Word(6), Word(2), StringValue("mivo.dispatchevent"), Word(7), Word(entries)});
}

// The entries of the directory `path`.
std::size_t CountEntries(const std::string &path) {
  std::error_code error;
  std::size_t count = 0;
  for (std::filesystem::directory_iterator it(path, error), end; !error && it != end;
       it.increment(error)) {
    ++count;
  }
  return count;
}

std::size_t Occurrences(const std::string &text, const std::string &what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

class BadInputTest : public BrokerTest {
 protected:
  // While the client of `stuckId` reads nothing, `sender` dispatches `big`
  // to it and then a note to `other`, which comes at once: nobody waits for
  // that client, and no send to it has timed out yet.
  void ExpectOthersServedWhileStuck(const std::string &stuckId, TestHost &sender,
                                    TestHost &other, const std::string &big) {
    ASSERT_EQ(sender.Dispatch("kestro.SuiteMessage.test.Note", SuiteData(big, {stuckId})).status,
              0);
    ASSERT_EQ(sender
                  .Dispatch("kestro.SuiteMessage.test.Note",
                            SuiteData("meanwhile", {other.EndPointId()}))
                  .status,
              0);
    const PollReply served = other.Poll();
    ASSERT_EQ(served.events.size(), 1u) << Log();
    EXPECT_EQ(PayloadOf(served.events[0]), "meanwhile");
    EXPECT_EQ(ReadFile(LogPath()).find(kGaveUp), std::string::npos)
        << "the others waited for the client that does not read\n"
        << Log();
  }
  static constexpr const char *kGaveUp = "Pipe operation timed out";

  // On a connection of its own (opened without the handshake unless
  // `handshake`), sends `header`, which ends with the length of a string of
  // 65 MiB, then the string: the broker ends that connection at its limit,
  // says so in its log and serves the others on.
  void ExpectOverTheLimitEndsItsConnection(bool handshake, const std::vector<uint8_t> &header) {
    StartBroker();
    RawClient big(path_, handshake);
    big.SendBytes(header);
    const std::vector<uint8_t> chunk(1 << 20, 'a');
    try {
      for (int i = 0; i < 65; ++i) big.SendBytes(chunk);
    } catch (qkfoundation::base::IQKException &) {
      // The broker closed the connection at its limit.
    }
    // The broker closes with the rest of the request unread, so the client
    // may see a reset instead of the end of the stream.
    bool ended = false;
    try {
      ended = big.Read() == nullptr;
    } catch (qkfoundation::system::QKSysError &) {
      ended = true;
    }
    EXPECT_TRUE(ended);
    EXPECT_NE(ReadFile(LogPath()).find("Value larger than 67108864 bytes"), std::string::npos)
        << Log();
    TestHost &host = Host("com.example.Editor");
    EXPECT_EQ(host.Dispatch("kestro.GetEndPoints", "").status, 0);
  }
};

TEST_F(BadInputTest, MalformedRequestsGetAnErrorReplyAndTheConnectionGoesOn) {
  StartBroker();
  RawClient client(path_);
  IQKType *items1[] = {Str("mivo.dispatchevent")};
  IQKType *items2[] = {IQKMutableMap::Map(0), Str("mivo.dispatchevent")};
  struct Case {
    const char *what;
    IQKType *value;
    const char *reason;
  };
  const Case cases[] = {
      {"a string", Str("mivo.waitforevent"), "kBadRequest"},
      {"a list of one", IQKList::List(1, items1), "kBadRequest"},
      {"map and string", IQKList::List(2, items2), "kBadRequest"},
      {"unknown call", Request("mivo.nothing", IQKMutableMap::Map(0)), "kUnknownCall"},
      {"poll without parameters", Request("mivo.waitforevent", IQKMutableMap::Map(0)),
       "kMissingParameter"},
      {"poll with a number as channel",
       Request("mivo.waitforevent", Map({{"xwi.serviceId", IQKNumber::Int(5)},
                                         {"sessionid", Str("s")},
                                         {"appid", Str("a")},
                                         {"appversion", Str("1")}})),
       "kBadParameter"},
      {"dispatch without event", Request("mivo.dispatchevent", Map({{"xwi.serviceId", Str("c")}})),
       "kMissingParameter"},
      {"dispatch with a string as event",
       Request("mivo.dispatchevent", Map({{"xwi.serviceId", Str("c")}, {"event", Str("e")}})),
       "kBadParameter"},
      {"poll with an application id over the bound",
       Request("mivo.waitforevent", Map({{"xwi.serviceId", Str("c")},
                                         {"sessionid", Str("s")},
                                         {"appid", Str(std::string(1025, 'a'))},
                                         {"appversion", Str("1")}})),
       "kBadParameter"},
      {"dispatch with a session id over the bound",
       Request("mivo.dispatchevent",
               Map({{"xwi.serviceId", Str("c")},
                    {"event", Map({{"type", Str("kestro.GetEndPoints")},
                                   {"appid", Str("a")},
                                   {"appversion", Str("1")},
                                   {"sessionid", Str(std::string(1025, 's'))}})}})),
       "kBadParameter"},
      {"event without type",
       Request("mivo.dispatchevent",
               Map({{"xwi.serviceId", Str("c")}, {"event", Map({{"sessionid", Str("s")}})}})),
       "kMissingParameter"},
  };
  for (const Case &c : cases) {
    client.Send(c.value);
    const auto reply = client.Reply();
    ASSERT_EQ(reply.first, 1) << c.what;
    EXPECT_EQ(Text(reply.second->Get(Str("errReason"))), c.reason) << c.what;
    EXPECT_FALSE(Text(reply.second->Get(Str("errWhy"))).empty()) << c.what;
  }
  client.Send(
      Request("mivo.dispatchevent", Map({{"xwi.serviceId", Str("c")}, {"event", GoodEvent()}})));
  const auto good = client.Reply();
  ASSERT_EQ(good.first, 0);
  EXPECT_EQ(dynamic_cast<IQKNumber *>(good.second->Get(Str("status")))->IntValue(), 0);
  // At the bound a name is taken: the poll registers and gets its events.
  client.Send(Request("mivo.waitforevent", Map({{"xwi.serviceId", Str("c")},
                                                {"sessionid", Str(std::string(1024, 's'))},
                                                {"appid", Str(std::string(1024, 'a'))},
                                                {"appversion", Str("1")}})));
  const auto registered = client.Reply();
  ASSERT_EQ(registered.first, 0);
  EXPECT_NE(dynamic_cast<IQKList *>(registered.second->Get(Str("event"))), nullptr);
}

TEST_F(BadInputTest, UndecodableValueEndsItsConnectionOnly) {
  StartBroker();
  TestHost &host = Host("com.example.Editor");
  host.Join();
  for (const std::vector<uint8_t> &bytes :
       {std::vector<uint8_t>{0, 0, 0, 10},                         // no such type
        std::vector<uint8_t>{0, 0, 0, 6, 0xFF, 0xFF, 0xFF, 0xFF},  // a list of -1
        std::vector<uint8_t>{0, 0, 0, 4, 0x80, 0, 0, 0}}) {        // a string of -2^31
    RawClient bad(path_);
    bad.SendBytes(bytes);
    EXPECT_EQ(bad.Read(), nullptr) << "the connection goes on";
    EXPECT_EQ(host.Dispatch("kestro.GetEndPoints", "").status, 0);
    EXPECT_EQ(host.Poll().events.size(), 1u);
  }
}

// The failure that ends a connection may quote what the client sent: its
// line shows that cut and escaped, as every client text in the log.
TEST_F(BadInputTest, FailureQuotingTheClientIsCutAndEscapedInTheLog) {
  StartBroker();
  const std::string forged = "\n2027-01-01 00:00:00:000 : INFO  forged line";
  RawClient bad(path_, false);
  bad.SendBytes(StringValue(forged + std::string(100000, 'z')));  // a handshake that is no map
  EXPECT_EQ(bad.Read(), nullptr);
  ASSERT_TRUE(Eventually([&] {
    return ReadFile(LogPath()).find("Bad handshake") != std::string::npos;
  })) << Log();
  const std::string log = ReadFile(LogPath());
  EXPECT_EQ(log.find(forged), std::string::npos) << log.substr(0, 4096);
  EXPECT_NE(log.find("\\x0a2027-01-01 00:00:00:000 : INFO  forged line"), std::string::npos)
      << log.substr(0, 4096);
  EXPECT_EQ(log.find(std::string(1000, 'z')), std::string::npos) << "logged whole";
}

TEST_F(BadInputTest, RequestOverTheLimitEndsItsConnection) {
  // [ "mivo.dispatchevent", { "x": a string of 65 MiB
  ExpectOverTheLimitEndsItsConnection(
      true, {0,   0,   0,   6,   0,    0,    0,   2,                                            // [
             0,   0,   0,   4,   0,    0,    0,   18,  'm', 'i', 'v', 'o', '.', 'd', 'i', 's',  //
             'p', 'a', 't', 'c', 'h',  'e',  'v', 'e', 'n', 't', 0,   0,  // call
             0,   0,   0,   7,   0,    0,    0,   1,                      // {
             0,   0,   0,   4,   0,    0,    0,   1,   'x', 0,   0,   0,  // "x":
             0,   0,   0,   4,   0x04, 0x10, 0,   0});                    // 65 MiB
}

TEST_F(BadInputTest, HandshakeOverTheLimitEndsItsConnection) {
  // { "x": a string of 65 MiB, with no answer to the handshake
  ExpectOverTheLimitEndsItsConnection(false, {0, 0, 0, 7, 0,    0,    0, 1,                // {
                                              0, 0, 0, 4, 0,    0,    0, 1, 'x', 0, 0, 0,  // "x":
                                              0, 0, 0, 4, 0x04, 0x10, 0, 0});              // 65 MiB
}

// A header past a bound ends the connection as it is read: nothing more of
// the request is awaited, read or stored.
TEST_F(BadInputTest, HeaderPastABoundEndsItsConnectionWhenItIsRead) {
  StartBroker();
  struct Case {
    const char *what;
    Bytes bytes;  // all the client sends
    const char *logged;
  };
  const Case cases[] = {
      {"a parameter map of 40,000 entries", DispatchWithParams(40000),
       "Value with more than 4096 entries"},
      {"4,097 entries in all",
       Join({DispatchWithParams(1), StringValue("x"), Word(6), Word(4096 - 2)}),
       "Value with more than 4096 entries"},
      {"a key of 260 bytes", Join({DispatchWithParams(1), Word(4), Word(252)}),
       "Map key larger than 256 bytes"},
      {"a data block of 100 MiB",
       Join({DispatchWithParams(1), StringValue("x"), Word(5), Word(100 << 20)}),
       "Value larger than 67108864 bytes"},
      {"a string of 100 MiB",
       Join({DispatchWithParams(1), StringValue("x"), Word(4), Word(100 << 20)}),
       "Value larger than 67108864 bytes"},
  };
  TestHost &host = Host("com.example.Editor");
  for (const Case &c : cases) {
    const std::size_t before = Occurrences(ReadFile(LogPath()), c.logged);
    RawClient client(path_);
    client.SendBytes(c.bytes);
    EXPECT_EQ(client.Read(), nullptr) << c.what;
    EXPECT_TRUE(Eventually([&] {
      return Occurrences(ReadFile(LogPath()), c.logged) == before + 1;
    })) << c.what
        << "\n"
        << Log();
    EXPECT_EQ(host.Dispatch("kestro.GetEndPoints", "").status, 0) << c.what;
  }
}

// At the bounds a request is served: 4,096 entries in all, a key of 256
// bytes on the wire.
TEST_F(BadInputTest, RequestAtTheBoundsIsServed) {
  StartBroker();
  RawClient client(path_);
  // [call, params]: 2; params: "xwi.serviceId", "event" and the rest; the
  // event: 4.
  IQKMutableMap *params = IQKMutableMap::Map(4096);
  params->Set(Str("xwi.serviceId"), Str("c"));
  params->Set(Str("event"), GoodEvent());
  params->Set(Str(std::string(248, 'k')), qkfoundation::data::IQKNull::Null());
  while (params->Count() < 4096 - 2 - 4) {
    params->Set(Str("unused-" + std::to_string(params->Count())),
                qkfoundation::data::IQKNull::Null());
  }
  client.Send(Request("mivo.dispatchevent", params));
  const auto reply = client.Reply();
  ASSERT_EQ(reply.first, 0) << Log();
  EXPECT_EQ(dynamic_cast<IQKNumber *>(reply.second->Get(Str("status")))->IntValue(), 0);
}

// A request that has begun must be whole within the request time-out, even
// when its first bytes came with the request before it or its bytes trickle
// in; a connection idle between requests stays.
TEST_F(BadInputTest, RequestBegunMustBeWholeWithinTheTimeOut) {
  StartBroker({"--request-timeout", "0.5"});
  const char *gaveUp = "Value not complete within 500 ms";
  IQKType *dispatch =
      Request("mivo.dispatchevent", Map({{"xwi.serviceId", Str("c")}, {"event", GoodEvent()}}));
  RawClient idle(path_);

  RawClient half(path_);
  half.SendBytes({0, 0});  // half a type id
  // The pipe closes itself at the time-out, just before the line is written.
  const auto gaveUpTimes = [&](std::size_t n) {
    return Eventually([&] { return Occurrences(ReadFile(LogPath()), gaveUp) == n; });
  };
  EXPECT_EQ(half.Read(), nullptr);
  EXPECT_TRUE(gaveUpTimes(1)) << Log();

  RawClient behind(path_);
  behind.Queue(dispatch);
  behind.SendBytes({0, 0, 0, 6, 0, 0});  // with the request, in one write
  EXPECT_EQ(behind.Reply().first, 0);
  EXPECT_EQ(behind.Read(), nullptr);
  EXPECT_TRUE(gaveUpTimes(2)) << Log();

  // A byte at a time, each well within the time-out, the last one never.
  RawClient trickle(path_);
  const Bytes request = DispatchWithParams(1);
  bool ended = false;
  for (std::size_t i = 0; i < request.size() && !ended; ++i) {
    try {
      trickle.SendBytes({request[i]});
    } catch (qkfoundation::base::IQKException &) {
      // The broker has just closed it.
    }
    ended = Eventually([&] { return Occurrences(ReadFile(LogPath()), gaveUp) == 3; },
                       std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(ended) << "the whole request went out a byte at a time\n" << Log();

  // Idle for longer than the time-out all along, and served.
  idle.Send(dispatch);
  EXPECT_EQ(idle.Reply().first, 0) << Log();
}

// An ended connection gives back its thread and its descriptors as it ends,
// not at the next connection.
TEST_F(BadInputTest, EndedConnectionsFreeTheirThreadsAndDescriptorsAtOnce) {
  BrokerProcess &broker = StartBroker();
  const std::string proc = "/proc/" + std::to_string(broker.Pid());
  {
    RawClient first(path_);  // one served and ended before the count
    first.Send(
        Request("mivo.dispatchevent", Map({{"xwi.serviceId", Str("c")}, {"event", GoodEvent()}})));
    ASSERT_EQ(first.Reply().first, 0);
  }
  ASSERT_TRUE(Eventually([&] {
    return Occurrences(ReadFile(LogPath()), "closed by the client") +
               Occurrences(ReadFile(LogPath()), "ended by the client") ==
           Occurrences(ReadFile(LogPath()), "opened");
  })) << Log();
  const std::size_t threads = CountEntries(proc + "/task");
  const std::size_t descriptors = CountEntries(proc + "/fd");
  {
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < 8; ++i) clients.push_back(std::make_unique<RawClient>(path_));
    for (auto &client : clients) {
      client->Send(Request("mivo.dispatchevent",
                           Map({{"xwi.serviceId", Str("c")}, {"event", GoodEvent()}})));
      ASSERT_EQ(client->Reply().first, 0);
    }
    EXPECT_GE(CountEntries(proc + "/task"), threads + 8);
  }
  EXPECT_TRUE(Eventually([&] {
    return CountEntries(proc + "/task") <= threads && CountEntries(proc + "/fd") <= descriptors;
  })) << CountEntries(proc + "/task")
      << " threads (" << threads << " before), " << CountEntries(proc + "/fd") << " descriptors ("
      << descriptors << " before)";
}

TEST_F(BadInputTest, FullQueueIsRefusedAndNothingAcceptedIsLost) {
  StartBroker();
  TestHost &slow = Host("com.example.Slow");  // polls once, then not
  slow.Join();
  TestHost &sender = Host("com.example.Sender");
  sender.Join();
  slow.Poll();  // the sender's arrival
  const std::string to = SuiteData("x", {slow.EndPointId()});
  for (int i = 0; i < 10000; ++i) {
    const DispatchReply reply = sender.Dispatch("kestro.SuiteMessage.test.Note", to);
    ASSERT_EQ(reply.status, 0) << i << " " << reply.failure << reply.message;
  }
  const DispatchReply refused = sender.Dispatch("kestro.SuiteMessage.test.Note", to);
  ASSERT_TRUE(refused.ok) << refused.failure;
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.message.find("is full"), std::string::npos) << refused.message;
  // A broadcast that would reach the full queue is refused as a whole.
  EXPECT_EQ(sender.Dispatch("kestro.SuiteMessage.test.Note", SuiteData("x", {})).status, 1);

  std::size_t delivered = 0;
  while (delivered < 10000) {
    const PollReply reply = slow.Poll();
    ASSERT_TRUE(reply.ok) << reply.failure;
    ASSERT_TRUE(reply.hasEvents);
    delivered += reply.events.size();
  }
  EXPECT_EQ(delivered, 10000u);
  EXPECT_EQ(sender.Dispatch("kestro.SuiteMessage.test.Note", to).status, 0);
}

TEST_F(BadInputTest, EventsKeptForASenderThatHasNotPolledAreBounded) {
  StartBroker();
  TestHost &early = Host("com.example.Early");
  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(early.Dispatch("kestro.GetEndPoints", "").status, 0) << i;
  }
  const DispatchReply refused = early.Dispatch("kestro.GetEndPoints", "");
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.message.find("no poll yet"), std::string::npos) << refused.message;
  std::size_t delivered = 0;
  while (delivered < 1001) delivered += early.Poll().events.size();  // with its arrival
  EXPECT_EQ(delivered, 1001u);
}

// A client that stops reading holds up only its own connection: the others
// are served meanwhile; when the send time-out ends that connection, the
// reply it could not take waits whole for the client's next poll.
TEST_F(BadInputTest, ClientThatStopsReadingHoldsUpOnlyItself) {
  StartBroker({"--grace", "60"});  // it comes back after the send time-out
  const auto poll = [] { return PollOf("stalled", "com.example.Stalled"); };
  RawClient stalled(path_);
  stalled.Send(poll());
  const std::pair<int, IQKMap *> arrival = stalled.Reply();
  ASSERT_EQ(arrival.first, 0) << Log();
  const PollReply own = ReadPollReply(arrival.second);
  ASSERT_EQ(own.events.size(), 1u);
  const std::string stalledId = ReadEndPointList(own.events[0]).source;
  TestHost &sender = Host("com.example.Sender");
  sender.Join();
  TestHost &other = Host("com.example.Other");
  other.Join();
  stalled.Send(poll());
  ASSERT_EQ(stalled.Reply().first, 0) << Log();  // the others' arrival
  stalled.Send(poll());                          // and reads nothing more

  const std::string big(4 << 20, 'x');  // far more than the socket buffers hold
  ASSERT_NO_FATAL_FAILURE(ExpectOthersServedWhileStuck(stalledId, sender, other, big));

  ASSERT_TRUE(Eventually([&] { return ReadFile(LogPath()).find(kGaveUp) != std::string::npos; },
                         std::chrono::seconds(60)))
      << Log();
  stalled.Close();
  RawClient back(path_);
  back.Send(poll());
  const std::pair<int, IQKMap *> kept = back.Reply();
  ASSERT_EQ(kept.first, 0) << Log();
  const PollReply again = ReadPollReply(kept.second);
  // Polling on a new connection, it is sent its endpoint list again.
  ASSERT_EQ(again.events.size(), 2u) << Log();
  EXPECT_TRUE(PayloadOf(again.events[0]) == big) << PayloadOf(again.events[0]).size() << " bytes";
  ASSERT_EQ(again.events[1].type, "kestro.GetEndPoints");
  EXPECT_EQ(ReadEndPointList(again.events[1]).source, stalledId);
}

// A poll's reply written by the dispatching thread (one that fits in memory
// at once) to a client that does not read: the dispatcher writes what the
// socket takes and goes on; the poll's own thread writes the rest when the
// client reads again, and the connection then serves on.
TEST_F(BadInputTest, ClientThatStopsReadingADispatchedReplyHoldsUpOnlyItself) {
  StartBroker();
  const auto poll = [] { return PollOf("slow", "com.example.Slow"); };
  RawClient slow(path_);
  slow.Send(poll());
  const std::pair<int, IQKMap *> arrival = slow.Reply();
  ASSERT_EQ(arrival.first, 0) << Log();
  const std::string slowId = ReadEndPointList(ReadPollReply(arrival.second).events.at(0)).source;
  TestHost &sender = Host("com.example.Sender");
  sender.Join();
  TestHost &other = Host("com.example.Other");
  other.Join();
  slow.Send(poll());
  ASSERT_EQ(slow.Reply().first, 0) << Log();  // the others' arrival
  slow.Send(poll());                          // and reads nothing for now

  // More than the socket buffers hold, less than a reply made in memory.
  const std::string big(300 << 10, 'y');
  ASSERT_NO_FATAL_FAILURE(ExpectOthersServedWhileStuck(slowId, sender, other, big));

  const std::pair<int, IQKMap *> late = slow.Reply();
  ASSERT_EQ(late.first, 0) << Log();
  const PollReply whole = ReadPollReply(late.second);
  ASSERT_EQ(whole.events.size(), 1u) << Log();
  EXPECT_TRUE(PayloadOf(whole.events[0]) == big) << PayloadOf(whole.events[0]).size() << " bytes";
  slow.Send(Request("mivo.dispatchevent",
                    Map({{"xwi.serviceId", Str("kestro.test.channel")}, {"event", GoodEvent()}})));
  EXPECT_EQ(slow.Reply().first, 0) << Log();
}

// Right after a poll's reply that a dispatch wrote, the client's next
// request on that connection is a request, not a client going away.
TEST_F(BadInputTest, NextRequestAfterADispatchedReplyIsServedOnTheSameConnection) {
  StartBroker();
  const auto poll = [] { return PollOf("quick", "com.example.Quick"); };
  RawClient quick(path_);
  quick.Send(poll());
  const std::pair<int, IQKMap *> arrival = quick.Reply();
  ASSERT_EQ(arrival.first, 0) << Log();
  const std::string quickId = ReadEndPointList(ReadPollReply(arrival.second).events.at(0)).source;
  TestHost &sender = Host("com.example.Sender");
  sender.Join();
  quick.Send(poll());
  ASSERT_EQ(quick.Reply().first, 0) << Log();  // the sender's arrival
  for (const char *payload : {"first", "second", "third"}) {
    quick.Send(poll());
    ASSERT_EQ(
        sender.Dispatch("kestro.SuiteMessage.test.Note", SuiteData(payload, {quickId})).status, 0);
    const std::pair<int, IQKMap *> reply = quick.Reply();
    ASSERT_EQ(reply.first, 0) << Log();
    const PollReply events = ReadPollReply(reply.second);
    ASSERT_EQ(events.events.size(), 1u) << Log();
    EXPECT_EQ(PayloadOf(events.events[0]), payload);
    // A dispatch of its own at once, on the same connection.
    quick.Send(Request("mivo.dispatchevent", Map({{"xwi.serviceId", Str("kestro.test.channel")},
                                                  {"event", GoodEvent()}})));
    const std::pair<int, IQKMap *> answer = quick.Reply();
    ASSERT_EQ(answer.first, 0) << Log();
  }
}

// A host's polls go on whichever connection of its request service is
// free: a poll answered by a dispatch stays answered when the next poll, on
// another connection, is answered the same way, and the first connection's
// next request gets its own reply (here an error), not a second one of the
// poll's.
TEST_F(BadInputTest, PollAnsweredByADispatchGetsNoSecondReplyAfterTheNextOneIs) {
  StartBroker();
  const auto poll = [] { return PollOf("two-lines", "com.example.TwoLines"); };
  RawClient first(path_);
  RawClient second(path_);
  first.Send(poll());
  const std::pair<int, IQKMap *> arrival = first.Reply();
  ASSERT_EQ(arrival.first, 0) << Log();
  const std::string id = ReadEndPointList(ReadPollReply(arrival.second).events.at(0)).source;
  TestHost &sender = Host("com.example.Sender");
  sender.Join();
  first.Send(poll());
  ASSERT_EQ(first.Reply().first, 0) << Log();  // the sender's arrival

  first.Send(poll());
  ASSERT_EQ(sender.Dispatch("kestro.SuiteMessage.test.Note", SuiteData("one", {id})).status, 0);
  ASSERT_EQ(first.Reply().first, 0) << Log();
  second.Send(poll());
  ASSERT_EQ(sender.Dispatch("kestro.SuiteMessage.test.Note", SuiteData("two", {id})).status, 0);
  const std::pair<int, IQKMap *> two = second.Reply();
  ASSERT_EQ(two.first, 0) << Log();
  ASSERT_EQ(ReadPollReply(two.second).events.size(), 1u) << Log();
  first.Send(Request("mivo.nosuchcall", Map({})));
  EXPECT_EQ(first.Reply().first, 1) << Log();
}

TEST_F(BadInputTest, ConnectionsBeyondTheLimitAreClosedAtOnce) {
  StartBroker();
  std::vector<std::unique_ptr<RawClient>> clients;
  for (int i = 0; i < 256; ++i) clients.push_back(std::make_unique<RawClient>(path_));
  // The broker closes the 257th before its preamble: the opening fails.
  EXPECT_THROW(RawClient extra(path_), qkfoundation::base::IQKException);
  EXPECT_NE(ReadFile(LogPath()).find("Refused a connection: 256 are open"), std::string::npos)
      << Log();
  // Those that are open still work; once one goes, a new one is taken.
  clients[0]->Send(
      Request("mivo.dispatchevent", Map({{"xwi.serviceId", Str("c")}, {"event", GoodEvent()}})));
  EXPECT_EQ(clients[0]->Reply().first, 0);
  clients.back()->Close();
  clients.pop_back();
  std::unique_ptr<RawClient> next;
  EXPECT_TRUE(Eventually([&] {
    try {
      next = std::make_unique<RawClient>(path_);
      return true;
    } catch (qkfoundation::base::IQKException &) {
      return false;
    }
  })) << Log();
}

}  // namespace
}  // namespace brokertest
