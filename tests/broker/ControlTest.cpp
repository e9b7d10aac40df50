// The six control requests, answered from an application table of the
// test's own and from the machine: a launch that really starts a program,
// which then runs under its pid and path.

#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>

#include "BrokerTestSupport.h"
#include "Messages/ControlResponseMessage.h"
#include "Messages/GetAppPathMessage.h"
#include "Messages/GetProcessIdMessage.h"
#include "Messages/GetSpecifiersMessage.h"
#include "Messages/IsAppInstalledMessage.h"
#include "Messages/IsAppRunningMessage.h"
#include "Messages/LaunchAppMessage.h"

namespace brokertest {
namespace {

using namespace ostrel::kestro::impl;

// Every test sends control requests through one joined host and reads the answer from the single
// event that the next poll brings. The fixture writes an application table of three entries (a
// test program, a stub script, a path with no file) and starts the broker on it. AskAbout fills in
// a sequence id and a specifier, Ask turns the request into type and data, and AskRaw dispatches,
// polls and unpacks the event into a Response. Payloads that cannot be read therefore go straight
// to AskRaw. Only the launch test starts a program, and it keeps the pid in launched_ for
// TearDown.
struct Response {
  std::string type;
  std::string appId;
  unsigned long sequenceId = 0;
  // Stays -1 when no single event came back. The tests expect 0 or 7, so a lost answer fails their
  // checks as well.
  int code = -1;
  std::string message;
};

class ControlTest : public BrokerTest {
 protected:
  void SetUp() override {
    BrokerTest::SetUp();
    installed_ = dir_ / "installed-app";
    // The temporary stream is destroyed at the end of the statement, so the file is written and
    // closed before its mode changes. The same holds for the table below, which must be complete
    // before the broker is given its path.
    std::ofstream(installed_) << "#!/bin/sh\n";
    ::chmod(installed_.c_str(), 0755);
    std::ofstream(dir_ / "apps.xml") << "<apps>\n"
                                     << "  <app><specifier>com.example.App</specifier><path>"
                                     << KESTRO_BROKER_TEST_APP << "</path></app>\n"
                                     << "  <app><specifier>com.example.Installed</specifier><path>"
                                     << installed_ << "</path></app>\n"
                                     << "  <app><specifier>com.example.Missing</specifier><path>"
                                     << (dir_ / "missing") << "</path></app>\n"
                                     << "</apps>\n";
    StartBroker({"--apps", dir_ / "apps.xml"});
    host_ = &Host("com.example.Asker");
    host_->Join();
  }
  // The kill matters only when the launch test stopped before reaping its program. The check for a
  // positive pid is essential: kill with -1 would signal every process this user may signal. The
  // subreaper flag belongs to the whole test process, so it is cleared for the tests that follow.
  void TearDown() override {
    if (launched_ > 0) {
      ::kill(launched_, SIGKILL);
      ::waitpid(launched_, nullptr, 0);
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    BrokerTest::TearDown();
  }

  // Sends the request and polls for its response.
  template <class Request>
  Response Ask(Request &request) {
    using ostrel::kestro::api5::KestroMessage;
    // The getters are named through the base class, so one call fits every request type; only the
    // static TYPE comes from the request itself.
    return AskRaw(Request::TYPE, TextOf<KestroMessage>(request, &KestroMessage::GetDataSize,
                                                       &KestroMessage::GetData));
  }
  Response AskRaw(const std::string &type, const std::string &data) {
    Response response;
    // Status 0 is expected even for requests that fail. A control request reports its failure in
    // the response's return code, not in the status of the dispatch.
    const DispatchReply sent = host_->Dispatch(type, data);
    EXPECT_EQ(sent.status, 0) << sent.failure << sent.message;
    const PollReply reply = host_->Poll();
    EXPECT_EQ(reply.events.size(), 1u) << Log();
    // EXPECT does not leave the function, so this return keeps events[0] from being read on an
    // empty list.
    if (reply.events.size() != 1) return response;
    const Event &event = reply.events[0];
    // One message class serves all the control responses, which is why it is built with the type
    // the event carries.
    ControlResponseMessage message(event.type);
    message.SetData(event.data.c_str());
    response.type = event.type;
    response.appId = event.appId;
    response.sequenceId = message.GetSequenceId();
    response.code = static_cast<int>(message.GetReturnCode());
    response.message = message.GetReturnMsg();
    return response;
  }
  template <class Request>
  Response AskAbout(const std::string &specifier, unsigned long sequenceId = 1) {
    Request request;
    request.SetSequenceId(sequenceId);
    request.SetTargetSpecifier(specifier);
    return Ask(request);
  }

  std::string installed_;
  TestHost *host_ = nullptr;
  // Pid of a launched program still to be reaped, otherwise -1.
  pid_t launched_ = -1;
};

TEST_F(ControlTest, SpecifiersAreEveryEntryInTableOrder) {
  GetSpecifiersMessage request;
  request.SetSequenceId(77);
  const Response response = Ask(request);
  EXPECT_EQ(response.type, "kestro.ControlMessage.GetSpecifiers.Response");
  // The event carries the broker's own application id, not that of the host that asked.
  EXPECT_EQ(response.appId, "com.ostrel.OstrelIPCBroker");
  EXPECT_EQ(response.sequenceId, 77u);
  EXPECT_EQ(response.code, 0);
  EXPECT_EQ(response.message,
            "<specifier>com.example.App</specifier><specifier>com.example.Installed</specifier>"
            "<specifier>com.example.Missing</specifier>");
}

// Two answers of "false" differ by their code: a table entry whose file is missing gives 0, a
// specifier outside the table gives 7.
TEST_F(ControlTest, InstalledMeansInTheTableWithItsExecutable) {
  struct Case {
    const char *specifier;
    int code;
    const char *installed;
  };
  const Case cases[] = {{"com.example.Installed", 0, "true"},
                        {"com.example.App", 0, "true"},
                        {"com.example.Missing", 0, "false"},
                        {"com.example.Unknown", 7, "false"}};
  // Incremented before each request, so the four cases use 11 to 14 and an answer left over from
  // an earlier case would not match.
  unsigned long sequenceId = 10;
  for (const Case &c : cases) {
    const Response response = AskAbout<IsAppInstalledMessage>(c.specifier, ++sequenceId);
    EXPECT_EQ(response.type, "kestro.ControlMessage.IsAppInstalled.Response");
    EXPECT_EQ(response.sequenceId, sequenceId) << c.specifier;
    EXPECT_EQ(response.code, c.code) << c.specifier;
    EXPECT_EQ(response.message, c.installed) << c.specifier;
  }
}

// Unlike the installed query, which answers 0 for com.example.Missing, the path query has no path
// to give and answers 7 with an empty text.
TEST_F(ControlTest, PathOfAnApplicationThatDoesNotRunIsWhereItIsInstalled) {
  struct Case {
    const char *specifier;
    int code;
    std::string path;
  };
  const Case cases[] = {{"com.example.App", 0, KESTRO_BROKER_TEST_APP},
                        {"com.example.Installed", 0, installed_},
                        {"com.example.Missing", 7, ""},
                        {"com.example.Unknown", 7, ""}};
  for (const Case &c : cases) {
    const Response response = AskAbout<GetAppPathMessage>(c.specifier, 3);
    EXPECT_EQ(response.type, "kestro.ControlMessage.GetAppPath.Response");
    EXPECT_EQ(response.sequenceId, 3u) << c.specifier;
    EXPECT_EQ(response.code, c.code) << c.specifier;
    EXPECT_EQ(response.message, c.path) << c.specifier;
  }
}

// Follows one program from not running, through launch, to exit. The subreaper flag must be set
// before the launch: an orphan goes to its nearest subreaper ancestor, and without the flag
// waitpid below would find no such child.
TEST_F(ControlTest, LaunchedApplicationRunsUnderItsPidAndPath) {
  // Detached programs of the broker become our children, to be reaped here.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  EXPECT_EQ(AskAbout<IsAppRunningMessage>("com.example.App").message, "false");
  EXPECT_EQ(AskAbout<GetProcessIdMessage>("com.example.App").code, 7);

  LaunchAppMessage launch;
  launch.SetSequenceId(5);
  launch.SetTargetSpecifier("com.example.App");
  launch.SetCmdLine(dir_.Path());  // one argument, as it is: no shell sees it
  const Response launched = Ask(launch);
  EXPECT_EQ(launched.type, "kestro.ControlMessage.LaunchApp.Response");
  EXPECT_EQ(launched.sequenceId, 5u);
  ASSERT_EQ(launched.code, 0) << Log();
  // The response can arrive before the program has got as far as writing its file, hence the wait.
  // The file holds the pid, which gives the test a source independent of the broker's answer.
  ASSERT_TRUE(Eventually([&] { return Exists(dir_ / "started"); })) << Log();
  launched_ = std::stoi(ReadFile(dir_ / "started"));

  const Response running = AskAbout<IsAppRunningMessage>("com.example.App", 6);
  EXPECT_EQ(running.code, 0);
  EXPECT_EQ(running.message, "true");
  const Response pid = AskAbout<GetProcessIdMessage>("com.example.App", 7);
  EXPECT_EQ(pid.code, 0);
  EXPECT_EQ(pid.message, std::to_string(launched_));
  // For a running program the expected path is the resolved one, with symbolic links followed. The
  // test above expects the table's text unchanged for a program that does not run.
  char real[PATH_MAX];
  ASSERT_NE(::realpath(KESTRO_BROKER_TEST_APP, real), nullptr);
  const Response path = AskAbout<GetAppPathMessage>("com.example.App", 8);
  EXPECT_EQ(path.code, 0);
  EXPECT_EQ(path.message, real);

  // This file asks the program to end by itself, so a clean exit status of 0 can be checked rather
  // than death by a signal.
  std::ofstream(dir_ / "stop") << "stop\n";
  int status = 0;
  ASSERT_EQ(::waitpid(launched_, &status, 0), launched_);
  // Once reaped, the pid may be given to another process, so TearDown must no longer signal it.
  launched_ = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(AskAbout<IsAppRunningMessage>("com.example.App").message, "false");
}

TEST_F(ControlTest, UnknownSpecifiersAndMissingProgramsGetSeven) {
  EXPECT_EQ(AskAbout<IsAppRunningMessage>("com.example.Unknown").code, 7);
  EXPECT_EQ(AskAbout<GetProcessIdMessage>("com.example.Unknown").code, 7);
  EXPECT_EQ(AskAbout<GetAppPathMessage>("com.example.Unknown").code, 7);
  EXPECT_EQ(AskAbout<LaunchAppMessage>("com.example.Unknown").code, 7);
  EXPECT_EQ(AskAbout<LaunchAppMessage>("com.example.Missing").code, 7);
  EXPECT_NE(ReadFile(LogPath()).find("Cannot launch com.example.Missing"), std::string::npos)
      << Log();
}

TEST_F(ControlTest, UnreadablePayloadGetsSequenceIdZeroAndSeven) {
  // A payload that decodes to a fragment without the required elements.
  const std::string noTarget =
      "<data><payload>PHNlcXVlbmNlSWQ+OTwvc2VxdWVuY2VJZD4=</payload>"
      "<payloadEncoding>BASE64</payloadEncoding></data>";
  const char *types[] = {
      "kestro.ControlMessage.LaunchApp.Request", "kestro.ControlMessage.IsAppInstalled.Request",
      "kestro.ControlMessage.IsAppRunning.Request", "kestro.ControlMessage.GetAppPath.Request",
      "kestro.ControlMessage.GetProcessId.Request"};
  for (const char *type : types) {
    // With five types and three payloads this makes 15 requests: empty data, text that is not XML,
    // and data that lacks the target.
    for (const std::string &data : {std::string(), std::string("not xml <"), noTarget}) {
      const Response response = AskRaw(type, data);
      // The id is 0 even for noTarget, although its sequence id can be read, as the last request
      // of this test shows. A request that fails to parse does not pass on the part that was
      // understood.
      EXPECT_EQ(response.sequenceId, 0u) << type << " " << data;
      EXPECT_EQ(response.code, 7) << type << " " << data;
    }
  }
  const Response specifiers = AskRaw("kestro.ControlMessage.GetSpecifiers.Request", "<data/>");
  EXPECT_EQ(specifiers.sequenceId, 0u);
  EXPECT_EQ(specifiers.code, 7);
  // The sequence id alone is all that a specifiers request needs.
  const Response read = AskRaw("kestro.ControlMessage.GetSpecifiers.Request", noTarget);
  EXPECT_EQ(read.sequenceId, 9u);
  EXPECT_EQ(read.code, 0);
}

}  // namespace
}  // namespace brokertest
