// The broker connection: its construction and refusals, the session id, the
// cached request service and the broker's launch argument, dispatch with its
// replies and parameter map, registration and termination.
//
// The session id lives for the whole process. The tests that need a process
// without one (RefusalsHaveTheirExactTextsAndMakeNoSessionId) say so and skip
// when the executable runs whole after another test made one; ctest runs
// every case in a process of its own.
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <regex>
#include <stdexcept>

#include "ConnectionTestSupport.h"
#include "NetTestSupport.h"
#include "TerminationFlag.h"
#include "ThreadTestSupport.h"
#include "ThrownMessage.h"
#include "base/IQKException.h"
#include "base/QKExceptions.h"
#include "data/IQKDate.h"
#include "data/IQKMap.h"
#include "data/IQKNumber.h"
#include "data/QKStringLiteral.h"
#include "ncomm/INCRequest.h"
#include "ncomm/INCService.h"
#include "system/IQKEnvironment.h"
#include "util/QKLog.h"

namespace dispatchertest {
namespace {

using kestro_test::PeerCall;
using qkfoundation::IQKType;
using qkfoundation::base::IQKException;
using qkfoundation::base::QKIllegalState;
using qkfoundation::base::QKRef;
using qkfoundation::data::IQKDate;
using qkfoundation::data::IQKMap;
using qkfoundation::data::IQKNumber;
using qkfoundation::data::IQKString;
using qkfoundation::ncomm::INCRequest;
using qkfoundation::ncomm::INCService;
using qkfoundation::testsupport::MessageOf;

std::string RuntimeErrorOf(const std::function<void()> &body) {
  try {
    body();
  } catch (std::runtime_error &e) {
    return e.what();
  }
  return "(no runtime error)";
}

// A 32-bit integer entry (type 1 on the wire); anything else fails.
::testing::AssertionResult IsInt32(IQKMap *map, const char *key, int value) {
  auto *number = dynamic_cast<IQKNumber *>(Entry(map, key));
  if (!number) return ::testing::AssertionFailure() << key << " is not a number";
  if (number->Is64Bit() || number->IsFloat()) {
    return ::testing::AssertionFailure() << key << " is not a 32-bit integer";
  }
  if (number->IntValue() != value) {
    return ::testing::AssertionFailure() << key << " is " << number->IntValue();
  }
  return ::testing::AssertionSuccess();
}

EventData Record(const std::string &type, const std::string &extensionId = "",
                 const std::string &data = "") {
  EventData event;
  event.type = type;
  event.appId = "test.app";
  event.appVersion = "1.2";
  event.scope = 1;
  event.extensionId = extensionId;
  event.data = data;
  event.libVersion = 1;
  return event;
}

TEST_F(ConnectionTest, RefusalsHaveTheirExactTextsAndMakeNoSessionId) {
  if (XWServiceManager::SessionId()) GTEST_SKIP() << "needs a process of its own (ctest)";
  // An update refuses even while a broker process runs.
  ASSERT_TRUE(semaphore_.Create(0));
  ShowBrokerProcess();
  EXPECT_EQ(RuntimeErrorOf([] { IXWServiceManager::Instance(); }),
            "OstrelIPCBroker update in progress");
  semaphore_.Remove();
  semaphore_.UseFreeKey();

  ::unlink(SharedSupportBroker().c_str());
  EXPECT_EQ(RuntimeErrorOf([] { IXWServiceManager::Instance(); }),
            "OstrelIPCBroker file not exist");
  // Another failure of the checks passes unchanged.
  MakeParents(Root() + kSpecifierFile);
  ASSERT_EQ(::mkdir((Root() + kSpecifierFile).c_str(), 0700), 0);
  EXPECT_THROW(IXWServiceManager::Instance(), IQKException);
  ::rmdir((Root() + kSpecifierFile).c_str());
  EXPECT_EQ(XWServiceManager::SessionId(), nullptr);

  // Nothing was kept: the next call makes a connection.
  MakeExecutable(SharedSupportBroker());
  EXPECT_NE(Connect(), nullptr);
  EXPECT_NE(XWServiceManager::SessionId(), nullptr);
}

TEST_F(ConnectionTest, SessionIdIsTheProcessAndItsStartTimeSharedByLaterConnections) {
  Connect();
  // The clock the id is made from: time() reads a coarser one, which can
  // still show the second before.
  const long long after = static_cast<long long>(std::floor(IQKDate::Now()));
  IQKString *id = XWServiceManager::SessionId();
  ASSERT_NE(id, nullptr);
  const std::string text = Text(id);
  std::smatch parts;
  ASSERT_TRUE(std::regex_match(text, parts, std::regex("([0-9]+)\\.([0-9]+)"))) << text;
  EXPECT_EQ(std::stol(parts[1]), ::getpid());
  // Whole seconds of the Unix time when this process made its first
  // connection.
  EXPECT_LE(std::stoll(parts[2]), after);
  EXPECT_GT(std::stoll(parts[2]), after - 24 * 3600);
  Disconnect();
  Connect();
  EXPECT_EQ(XWServiceManager::SessionId(), id);

  // Both calls carry it.
  StartBroker();
  EventData event = Record("kestro.SuiteMessage.Test");
  EXPECT_EQ(connection_->DispatchEvent("test.channel", event), MESSAGE_ERROR_NONE);
  EXPECT_EQ(connection_->RegisterForEvents("test.channel", "a", "b", &listener_),
            MESSAGE_ERROR_NONE);
  ASSERT_TRUE(Broker().WaitForPolls(1));
  IQKMap *dispatched = dynamic_cast<IQKMap *>(
      Entry(Broker().Calls(kestro_test::ScriptedBroker::kDispatch)[0].params, "event"));
  ASSERT_NE(dispatched, nullptr);
  EXPECT_EQ(TextEntry(dispatched, "sessionid"), text);
  EXPECT_EQ(TextEntry(Broker().Calls(kestro_test::ScriptedBroker::kPoll)[0].params, "sessionid"),
            text);
}

TEST_F(ConnectionTest, ServiceIsCachedUntilForced) {
  IXWServiceManager *connection = Connect();
  QKRef<INCService> first(connection->GetCtrlService(false, 120));
  EXPECT_EQ(connection->GetCtrlService(false, 120), first.Get());
  INCService *forced = connection->GetCtrlService(true, 3);
  EXPECT_NE(forced, first.Get());
  EXPECT_FALSE(first->IsValid());  // disposed
  EXPECT_TRUE(forced->IsValid());
  EXPECT_EQ(connection->GetCtrlService(false, 120), forced);

  // Even with no broker anywhere a service is built; it fails when used.
  ::unlink(SharedSupportBroker().c_str());
  INCService *without = connection->GetCtrlService(true, 0.5);
  ASSERT_NE(without, nullptr);
  EXPECT_THROW(without->Execute(INCRequest::Request(QK_LITERAL("x"))), IQKException);
}

// The broker, when nothing answers at the control endpoint, is started with
// exactly one argument: the launch variable's value when it is set, else
// "-launchedbykestro " and the host's executable. The broker here is a
// script that writes down its arguments.
TEST_F(ConnectionTest, BrokerIsLaunchedWithOneArgument) {
  const std::string host =
      Text(qkfoundation::system::IQKEnvironment::Instance()->MainExecutable());
  struct Case {
    const char *label;
    const char *variable;  // null: unset
    std::string expected;
  };
  const Case cases[] = {
      {"unset", nullptr, "-launchedbykestro " + host},
      {"empty", "", ""},
      {"set", "--from test  with spaces", "--from test  with spaces"},
  };
  IXWServiceManager *connection = Connect();
  int row = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    const std::string out = dir_ / ("args-" + std::to_string(row++));
    WriteFile(SharedSupportBroker(),
              "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + out + ".partial'\nmv '" + out +
                  ".partial' '" + out + "'\n",
              0700);
    if (c.variable) {
      ::setenv(XWServiceManager::kLaunchParamVariable, c.variable, 1);
    } else {
      ::unsetenv(XWServiceManager::kLaunchParamVariable);
    }
    // Under a second of launch time-out the launcher tries once after the
    // start and gives up.
    INCService *service = connection->GetCtrlService(true, 0.5);
    EXPECT_THROW(service->Execute(INCRequest::Request(QK_LITERAL("x"))), IQKException);
    ASSERT_TRUE(Eventually([&] { return ::access(out.c_str(), F_OK) == 0; }));
    std::ifstream in(out);
    std::string count, argument;
    std::getline(in, count);
    std::getline(in, argument);
    EXPECT_EQ(count, "1");
    EXPECT_EQ(argument, c.expected);
  }
}

TEST_F(ConnectionTest, TheBrokerToStartIsThePreferredOneWithoutAnInstallation) {
  const std::string preferred = dir_ / "elsewhere/OstrelIPCBroker";
  const std::string out = dir_ / "ran";
  WriteFile(preferred, "#!/bin/sh\n: > '" + out + "'\n", 0700);
  PreferBroker(preferred);
  ::unlink(SharedSupportBroker().c_str());
  IXWServiceManager *connection = Connect();
  INCService *service = connection->GetCtrlService(true, 0.5);
  EXPECT_THROW(service->Execute(INCRequest::Request(QK_LITERAL("x"))), IQKException);
  EXPECT_TRUE(Eventually([&] { return ::access(out.c_str(), F_OK) == 0; }));
}

TEST_F(ConnectionTest, DispatchReplyDecidesTheResultAndFillsTheRecord) {
  struct Case {
    const char *label;
    IQKType *status;      // null: no "status"
    const char *message;  // null: no "message"
    KestroMessageErrorCode result;
    int recordStatus;
    std::string recordMessage;
  };
  const Case cases[] = {
      {"status 0 alone", IQKNumber::Int(0), nullptr, MESSAGE_ERROR_NONE, 0, ""},
      {"status 0 with message", IQKNumber::Int(0), "fine", MESSAGE_ERROR_NONE, 0, "fine"},
      {"status 3", IQKNumber::Int(3), "refused", MESSAGE_ERROR_FAILED, 3, "refused"},
      {"status as a double", IQKNumber::Double(-2.7), "cut", MESSAGE_ERROR_FAILED, -2, "cut"},
      {"no status", nullptr, "lost", MESSAGE_ERROR_FAILED, -9, "untouched"},
      {"status not a number", QK_LITERAL("0"), nullptr, MESSAGE_ERROR_FAILED, -9, "untouched"},
  };
  StartBroker();
  IXWServiceManager *connection = Connect();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    Broker().SetDispatchReply(StatusReply(c.status, c.message));
    EventData event = Record("kestro.SuiteMessage.Test");
    event.status = -9;
    event.message = "untouched";
    EXPECT_EQ(connection->DispatchEvent("test.channel", event), c.result);
    EXPECT_EQ(event.status, c.recordStatus);
    EXPECT_EQ(event.message, c.recordMessage);
  }
  // One pooled connection served them all.
  EXPECT_EQ(Broker().Peer().Connections().size(), 1u);
}

TEST_F(ConnectionTest, DispatchSendsTheEventMapExactly) {
  struct Case {
    const char *label;
    EventData event;
    bool mode;
  };
  const Case cases[] = {
      {"control request", Record("kestro.ControlMessage.LaunchApp.Request", "", "<d/>"), true},
      {"suite message", Record("kestro.SuiteMessage.", "ext", "<d/>"), false},
      {"prefix later", Record("x.kestro.ControlMessage.LaunchApp"), false},
      {"shorter than the prefix", Record("kestro.ControlMessage"), false},
  };
  StartBroker();
  IXWServiceManager *connection = Connect();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    EventData event = c.event;
    ASSERT_EQ(connection->DispatchEvent("test.channel", event), MESSAGE_ERROR_NONE);
    const std::vector<PeerCall> calls = Broker().Calls(kestro_test::ScriptedBroker::kDispatch);
    IQKMap *params = calls.back().params;
    EXPECT_EQ(params->Count(), 2);
    EXPECT_EQ(TextEntry(params, "xwi.serviceId"), "test.channel");
    auto *map = dynamic_cast<IQKMap *>(Entry(params, "event"));
    ASSERT_NE(map, nullptr);
    const int optional = (c.event.extensionId.empty() ? 0 : 1) + (c.event.data.empty() ? 0 : 1);
    EXPECT_EQ(map->Count(), 6 + optional + (c.mode ? 1 : 0));
    EXPECT_EQ(TextEntry(map, "type"), c.event.type);
    EXPECT_TRUE(IsInt32(map, "scope", 0));  // the record's scope is not sent
    EXPECT_EQ(TextEntry(map, "appid"), "test.app");
    EXPECT_EQ(TextEntry(map, "appversion"), "1.2");
    EXPECT_EQ(TextEntry(map, "sessionid"), Text(XWServiceManager::SessionId()));
    EXPECT_TRUE(IsInt32(map, "libversion", 1));
    EXPECT_EQ(Entry(map, "extensionid") != nullptr, !c.event.extensionId.empty());
    if (!c.event.extensionId.empty()) {
      EXPECT_EQ(TextEntry(map, "extensionid"), "ext");
    }
    EXPECT_EQ(Entry(map, "data") != nullptr, !c.event.data.empty());
    if (!c.event.data.empty()) {
      EXPECT_EQ(TextEntry(map, "data"), "<d/>");
    }
    EXPECT_EQ(Entry(map, "mode") != nullptr, c.mode);
    if (c.mode) {
      EXPECT_EQ(TextEntry(map, "mode"), "asynchronous");
    }
  }
}

TEST_F(ConnectionTest, DispatchRefusesDuringAnUpdateWithoutABrokerAndWithoutItsFile) {
  StartBroker();
  IXWServiceManager *connection = Connect();
  EventData event = Record("kestro.SuiteMessage.Test");

  ASSERT_TRUE(semaphore_.Create(0));
  EXPECT_EQ(connection->DispatchEvent("test.channel", event), MESSAGE_ERROR_BROKER_UPDATING);
  // With a broker process the update does not stop the send.
  ShowBrokerProcess();
  EXPECT_EQ(connection->DispatchEvent("test.channel", event), MESSAGE_ERROR_NONE);
  HideBrokerProcess();
  semaphore_.Remove();
  semaphore_.UseFreeKey();

  ::unlink(SharedSupportBroker().c_str());
  EXPECT_EQ(connection->DispatchEvent("test.channel", event), MESSAGE_ERROR_BROKER_NOT_FOUND);
  // Only the one with a broker process was sent.
  EXPECT_EQ(Broker().Calls(kestro_test::ScriptedBroker::kDispatch).size(), 1u);
}

// The long poll keeps its pooled connection for as long as the broker holds
// it: a send meanwhile goes out on a second connection instead of waiting
// behind the poll.
TEST_F(ConnectionTest, DispatchGoesOutWhileThePollIsHeld) {
  StartBroker();
  IXWServiceManager *connection = Register();
  ASSERT_TRUE(Broker().WaitForHeldPolls(1));
  EventData event = Record("kestro.SuiteMessage.Test");
  std::promise<KestroMessageErrorCode> result;
  std::thread sender([&] { result.set_value(connection->DispatchEvent("test.channel", event)); });
  std::future<KestroMessageErrorCode> sent = result.get_future();
  const bool returned =
      sent.wait_for(std::chrono::duration<double>(kBound)) == std::future_status::ready;
  // A send that waits after all is ended by closing the service.
  if (!returned) connection->Terminate();
  sender.join();
  ASSERT_TRUE(returned) << "the send waited for the held poll";
  EXPECT_EQ(sent.get(), MESSAGE_ERROR_NONE);
  EXPECT_EQ(Broker().Calls(kestro_test::ScriptedBroker::kDispatch).size(), 1u);
  EXPECT_EQ(Broker().Calls(kestro_test::ScriptedBroker::kPoll).size(), 1u);
  EXPECT_EQ(Broker().Peer().Connections().size(), 2u);
}

// The service keeps at most five connections: with the poll and four held
// sends on five, a fifth send waits until one of them is free, then goes out
// on it.
TEST_F(ConnectionTest, TheServiceOpensAtMostFiveConnections) {
  StartBroker();
  IXWServiceManager *connection = Register();
  ASSERT_TRUE(Broker().WaitForHeldPolls(1));
  Broker().HoldDispatches(true);
  constexpr int kSends = 5;
  std::vector<EventData> events(kSends, Record("kestro.SuiteMessage.Test"));
  std::vector<KestroMessageErrorCode> results(kSends, MESSAGE_ERROR_FAILED);
  std::vector<std::thread> senders;
  struct Join {
    std::vector<std::thread> &senders;
    kestro_test::ScriptedBroker &broker;
    ~Join() {
      broker.HoldDispatches(false);
      broker.Peer().Release();
      for (std::thread &sender : senders) sender.join();
    }
  } join{senders, Broker()};
  for (int i = 0; i < kSends; ++i) {
    senders.emplace_back(
        [&, i] { results[i] = connection->DispatchEvent("test.channel", events[i]); });
  }
  ASSERT_TRUE(Broker().Peer().WaitForHeld(kSends - 1));
  // A sixth connection would come at once; none comes.
  EXPECT_FALSE(Broker().Peer().WaitForConnections(6, 0.5));
  EXPECT_EQ(Broker().Calls(kestro_test::ScriptedBroker::kDispatch).size(), 4u);

  Broker().HoldDispatches(false);
  Broker().Peer().Release();
  for (std::thread &sender : senders) sender.join();
  senders.clear();
  for (int i = 0; i < kSends; ++i) EXPECT_EQ(results[i], MESSAGE_ERROR_NONE) << i;
  EXPECT_EQ(Broker().Calls(kestro_test::ScriptedBroker::kDispatch).size(), 5u);
  EXPECT_EQ(Broker().Peer().Connections().size(), 5u);
}

// Registration and dispatch log each foundation failure that they turn into
// 7, at ERROR; a refusal (4, 6) and a non-zero reply status are results, not
// failures; the receive loop's failed passes are never logged.
TEST_F(ConnectionTest, OnlyTheFailuresOfRegistrationAndDispatchAreLogged) {
  using qkfoundation::threadtest::RecordingLog;
  QKRef<RecordingLog> log = qkfoundation::base::QKAdopt(new RecordingLog());
  qkfoundation::util::QKLog::SetDefault(log.Get());
  struct Restore {
    ~Restore() {
      qkfoundation::util::QKLog::SetDefault(qkfoundation::util::IQKLog::StdErrLog());
    }
  } restore;
  StartBroker();
  IXWServiceManager *connection = Connect();
  const auto dispatch = [&] {
    EventData event = Record("kestro.SuiteMessage.Test");
    return connection->DispatchEvent("test.channel", event);
  };
  struct Case {
    const char *label;
    std::function<KestroMessageErrorCode()> run;
    KestroMessageErrorCode result;
    const char *logged;  // a text of the one ERROR line, or null for no line
  };
  const Case cases[] = {
      {"no listener",
       [&] { return connection->RegisterForEvents("test.channel", "a", "b", nullptr); },
       MESSAGE_ERROR_FAILED, "RegisterForEventsRequest called without callback handler"},
      {"reply status 3",
       [&] {
         Broker().SetDispatchReply(StatusReply(IQKNumber::Int(3), "refused"));
         return dispatch();
       },
       MESSAGE_ERROR_FAILED, nullptr},
      {"reply without status",
       [&] {
         Broker().SetDispatchReply(StatusReply(nullptr, "lost"));
         return dispatch();
       },
       MESSAGE_ERROR_FAILED, "QKNullPtr"},
      {"update without a broker process",
       [&] {
         EXPECT_TRUE(semaphore_.Create(0));
         const KestroMessageErrorCode result = dispatch();
         semaphore_.Remove();
         semaphore_.UseFreeKey();
         return result;
       },
       MESSAGE_ERROR_BROKER_UPDATING, nullptr},
      {"no executable",
       [&] {
         ::unlink(SharedSupportBroker().c_str());
         const KestroMessageErrorCode result = dispatch();
         MakeExecutable(SharedSupportBroker());
         return result;
       },
       MESSAGE_ERROR_BROKER_NOT_FOUND, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    const std::size_t before = log->Lines().size();
    EXPECT_EQ(c.run(), c.result);
    const std::vector<RecordingLog::Line> lines = log->Lines();
    if (!c.logged) {
      EXPECT_EQ(lines.size(), before);
      continue;
    }
    ASSERT_EQ(lines.size(), before + 1);
    EXPECT_EQ(lines.back().level, qkfoundation::util::IQKLog::ERROR);
    EXPECT_NE(lines.back().text.find(c.logged), std::string::npos) << lines.back().text;
  }

  // Failed passes: a lost connection, then a reply without a status.
  const std::size_t before = log->Lines().size();
  ASSERT_EQ(connection->RegisterForEvents("test.channel", "a", "b", &listener_),
            MESSAGE_ERROR_NONE);
  ASSERT_TRUE(Broker().WaitForHeldPolls(1));
  Broker().QueuePollClose();
  ASSERT_TRUE(timing_.WaitForBackOffs(1));
  timing_.EndBackOff();
  ASSERT_TRUE(Broker().WaitForHeldPolls(1));
  Broker().QueuePoll(StatusReply(nullptr, "no status"));
  ASSERT_TRUE(timing_.WaitForBackOffs(2));
  EXPECT_EQ(log->Lines().size(), before);
}

TEST_F(ConnectionTest, RegisteringWithoutAListenerFailsAndStartsNoThread) {
  IXWServiceManager *connection = Connect();
  EXPECT_EQ(connection->RegisterForEvents("test.channel", "a", "b", nullptr), MESSAGE_ERROR_FAILED);
  EXPECT_EQ(ReceiveThreads(), 0);
}

TEST_F(ConnectionTest, TextsThatAreNotUTF8FailBeforeAnythingIsSent) {
  StartBroker();
  IXWServiceManager *connection = Connect();
  EXPECT_EQ(connection->RegisterForEvents("test.channel", "bad\xff", "b", &listener_),
            MESSAGE_ERROR_FAILED);
  EXPECT_EQ(ReceiveThreads(), 0);
  EventData event = Record("kestro.SuiteMessage.\xc3");
  EXPECT_EQ(connection->DispatchEvent("test.channel", event), MESSAGE_ERROR_FAILED);
  EXPECT_TRUE(Broker().Peer().Calls().empty());
}

TEST_F(ConnectionTest, PollCarriesTheRegistrationExactly) {
  StartBroker();
  Register();
  ASSERT_TRUE(Broker().WaitForHeldPolls(1));
  EXPECT_EQ(ReceiveThreads(), 1);
  IQKMap *params = Broker().Calls(kestro_test::ScriptedBroker::kPoll)[0].params;
  EXPECT_EQ(params->Count(), 5);
  EXPECT_EQ(TextEntry(params, "xwi.serviceId"), "test.channel");
  EXPECT_EQ(TextEntry(params, "sessionid"), Text(XWServiceManager::SessionId()));
  EXPECT_EQ(TextEntry(params, "appid"), "test.app");
  EXPECT_EQ(TextEntry(params, "appversion"), "1.2");
  EXPECT_TRUE(IsInt32(params, "libversion", 1));
}

TEST_F(ConnectionTest, TerminateEndsAHeldPollAndTheThreadOnce) {
  StartBroker();
  IXWServiceManager *connection = Register();
  ASSERT_TRUE(Broker().WaitForHeldPolls(1));
  EXPECT_TRUE(EndsWithin([&] { connection->Terminate(); }));
  EXPECT_TRUE(connection->IsTerminating());
  EXPECT_EQ(ReceiveThreads(), 0);
  EXPECT_TRUE(listener_.Events().empty());
  connection->Terminate();  // nothing more to do

  EXPECT_EQ(MessageOf<QKIllegalState>([&] { connection->GetCtrlService(false, 120); }),
            "Tried to aquire CtrlService although terminate is in progress");
  EventData event = Record("kestro.SuiteMessage.Test");
  EXPECT_EQ(connection->DispatchEvent("test.channel", event), MESSAGE_ERROR_FAILED);
}

TEST_F(ConnectionTest, TerminateWithoutAThreadOnlyDisposesTheService) {
  IXWServiceManager *connection = Connect();
  QKRef<INCService> service(connection->GetCtrlService(false, 120));
  connection->Terminate();
  EXPECT_FALSE(service->IsValid());
}

// A broker that accepts and never answers: the receive thread waits in the
// handshake, and Terminate still ends it at once instead of after the
// handshake's 120 s.
TEST_F(ConnectionTest, TerminateEndsAConnectionThatIsBeingOpened) {
  kestro_test::PeerOptions silent;
  silent.opening = kestro_test::PeerOpening::kSilent;
  StartBroker(silent);
  IXWServiceManager *connection = Register();
  ASSERT_TRUE(Broker().Peer().WaitForConnections(1));
  EXPECT_TRUE(EndsWithin([&] { connection->Terminate(); }));
  EXPECT_EQ(ReceiveThreads(), 0);
}

// A broker that is started and never binds its pipe: the receive thread's
// connection attempt polls for it, and Terminate ends the polling at once
// instead of after the 120 s launch time-out (the bound, far below that,
// leaves a loaded machine room).
TEST_F(ConnectionTest, TerminateEndsThePollingForABrokerThatNeverBinds) {
  const std::string started = dir_ / "started";
  WriteFile(SharedSupportBroker(), "#!/bin/sh\n: > '" + started + "'\n", 0700);
  IXWServiceManager *connection = Register();
  ASSERT_TRUE(Eventually([&] { return ::access(started.c_str(), F_OK) == 0; }));
  EXPECT_TRUE(EndsWithin([&] { connection->Terminate(); }));
  EXPECT_EQ(ReceiveThreads(), 0);
}

// A broker that stopped accepting, its listen queue full: the receive
// thread's first connect waits for room (up to a second), and Terminate ends
// that wait; no broker is started and no attempt follows once it has.
TEST_F(ConnectionTest, TerminateEndsAConnectToAFullQueueAndStartsNoBroker) {
  const std::string started = dir_ / "started";
  WriteFile(SharedSupportBroker(), "#!/bin/sh\n: > '" + started + "'\n", 0700);
  nettest::RawLocalSocket stuck(ControlPath(), 0);
  ASSERT_TRUE(stuck.Ok());
  const int queued = ::socket(AF_UNIX, SOCK_STREAM, 0);
  const sockaddr_un address = nettest::LocalAddress(ControlPath());
  ASSERT_EQ(::connect(queued, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
  IXWServiceManager *connection = Register();
  ASSERT_TRUE(timing_.WaitForPasses(1));
  EXPECT_TRUE(EndsWithin([&] { connection->Terminate(); }));
  EXPECT_EQ(ReceiveThreads(), 0);
  ReapChildren();  // a broker started detached has run by then
  EXPECT_NE(::access(started.c_str(), F_OK), 0) << "a broker was started";
  ::close(queued);
  ::unlink(ControlPath().c_str());
}

// The listener releases the connection on the receive thread itself, as a
// host's last release from inside a callback does: the loop stops at once,
// calls the deleted listener no more, and makes no new connection.
TEST_F(ConnectionTest, ListenerThatDeletesTheConnectionEndsTheLoop) {
  struct DeletingListener : IEventDataListener {
    IXWServiceManager *connection = nullptr;
    std::mutex *lock = nullptr;
    std::vector<std::string> *seen = nullptr;
    void Finished(const EventData &event) override {
      std::lock_guard<std::mutex> guard(*lock);
      seen->push_back(event.type);
      delete connection;
      delete this;  // as the dispatcher deletes its listener next
    }
  };
  std::mutex lock;
  std::vector<std::string> seen;
  StartBroker();
  auto *listener = new DeletingListener;
  {
    std::lock_guard<std::mutex> guard(lock);
    listener->lock = &lock;
    listener->seen = &seen;
    listener->connection = Connect();
    connection_ = nullptr;  // the listener deletes it
    ASSERT_EQ(listener->connection->RegisterForEvents("test.channel", "a", "b", listener),
              MESSAGE_ERROR_NONE);
  }
  ASSERT_TRUE(Broker().WaitForHeldPolls(1));
  Broker().QueueEvents(0, nullptr, {{"first"}, {"second"}});
  ASSERT_TRUE(Eventually([] { return ReceiveThreads() == 0; }));
  std::lock_guard<std::mutex> guard(lock);
  EXPECT_EQ(seen, std::vector<std::string>{"first"});
  EXPECT_EQ(Broker().Calls(kestro_test::ScriptedBroker::kPoll).size(), 1u);
  EXPECT_EQ(Broker().Peer().Connections().size(), 1u);
}

}  // namespace
}  // namespace dispatchertest
