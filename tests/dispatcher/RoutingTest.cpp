// Receive routing: which receivers each kind of event reaches, what each
// control response's return message gives its callbacks, and listeners and
// callbacks that throw. Needs the process configured with the fixture's
// texts (DispatcherFixture.h).
#include <stdexcept>
#include <string>
#include <vector>

#include "CallRecorder.h"
#include "DispatcherFixture.h"
#include "Messages/ControlResponseMessage.h"
#include "Messages/ControlResponseTypes.h"
#include "Messages/LaunchAppMessage.h"
#include "kestro/ErrorMessage.h"
#include "kestro/GetEndPointsMessage.h"
#include "kestro/SuiteMessage.h"

namespace dispatchertest {
namespace {

using ostrel::kestro::api5::ErrorMessage;
using ostrel::kestro::api5::SuiteMessage;
using ostrel::kestro::impl::ControlResponseMessage;
using ostrel::kestro::impl::GetEndPointsMessage;
using ostrel::kestro::impl::kGetAppPathResponseType;
using ostrel::kestro::impl::kGetProcessIdResponseType;
using ostrel::kestro::impl::kGetSpecifiersResponseType;
using ostrel::kestro::impl::kIsAppInstalledResponseType;
using ostrel::kestro::impl::kIsAppRunningResponseType;
using ostrel::kestro::impl::kLaunchAppResponseType;
using ostrel::kestro::impl::LaunchAppMessage;
using kestro_test::BrokerEvent;

using RoutingTest = DispatcherTest;

BrokerEvent Response(const char *type, unsigned long sequenceId, int code,
                     const std::string &returnMsg) {
  ControlResponseMessage response(type);
  response.SetSequenceId(sequenceId);
  response.SetReturnCode(static_cast<KestroMessageErrorCode>(code));
  response.SetReturnMsg(returnMsg);
  return {type, "broker", "1", "", DataOf(response)};
}

// One receiver of every kind, registered for the object's lifetime; the
// callbacks log under the name "rx".
class AllReceivers {
 public:
  AllReceivers(IKestroMessageDispatcher *dispatcher, IKestroMessageDispatcherControl *control)
      : m_dispatcher(dispatcher), m_control(control) {
    m_messages.name = "messages";
    m_errors.name = "errors";
    m_dispatcher->AddMessageListener(&m_messages);
    m_dispatcher->AddErrorListener(&m_errors);
    m_dispatcher->AddRefreshEndPointsCallback(OnRefresh<1>, &m_context);
    m_control->AddGetSpecifiersCallback(OnSpecifiers<1>, &m_context);
    m_control->AddLaunchAppCallback(OnLaunch<1>, &m_context);
    m_control->AddIsAppInstalledCallback(OnInstalled<1>, &m_context);
    m_control->AddIsAppRunningCallback(OnRunning<1>, &m_context);
    m_control->AddGetAppPathCallback(OnPath<1>, &m_context);
    m_control->AddGetProcessIdCallback(OnProcessId<1>, &m_context);
  }
  ~AllReceivers() {
    m_dispatcher->RemoveMessageListener(&m_messages);
    m_dispatcher->RemoveErrorListener(&m_errors);
    m_dispatcher->RemoveRefreshEndPointsCallback(OnRefresh<1>, &m_context);
    m_control->RemoveGetSpecifiersCallback(OnSpecifiers<1>, &m_context);
    m_control->RemoveLaunchAppCallback(OnLaunch<1>, &m_context);
    m_control->RemoveIsAppInstalledCallback(OnInstalled<1>, &m_context);
    m_control->RemoveIsAppRunningCallback(OnRunning<1>, &m_context);
    m_control->RemoveGetAppPathCallback(OnPath<1>, &m_context);
    m_control->RemoveGetProcessIdCallback(OnProcessId<1>, &m_context);
  }
  AllReceivers(const AllReceivers &) = delete;
  AllReceivers &operator=(const AllReceivers &) = delete;

 private:
  IKestroMessageDispatcher *m_dispatcher;
  IKestroMessageDispatcherControl *m_control;
  LoggingListener m_messages;
  LoggingListener m_errors;
  Context m_context{"rx", nullptr};
};

TEST_F(RoutingTest, EachKindOfEventReachesItsOwnReceivers) {
  AllReceivers receivers(dispatcher_, control_);
  LaunchAppMessage request;
  struct Case {
    const char *name;
    BrokerEvent event;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"a type the factory does not know", {"kestro.Unknown", "a", "1", "", "<data/>"}, {}},
      {"the common beginning alone", {"kestro.", "a", "1", "", "<data/>"}, {}},
      {"a request", {LaunchAppMessage::TYPE, "a", "1", "", DataOf(request)}, {}},
      {"a suite message",
       {"kestro.SuiteMessage.x", "com.example.Sender", "3.1", "", DataOf(SuiteMessage("kestro.SuiteMessage.x"))},
       {"messages: kestro.SuiteMessage.x from com.example.Sender 3.1 suite"}},
      {"a suite message whose data does not parse",
       {"kestro.SuiteMessage.y", "com.example.Sender", "", "", "not xml"},
       {"messages: kestro.SuiteMessage.y from com.example.Sender  suite"}},
      {"an error message",
       {ErrorMessage::TYPE, "broker", "1", "", DataOf(ErrorMessage())},
       {"errors: kestro.ErrorMessage from broker 1 suite"}},
      {"an endpoint list", {GetEndPointsMessage::TYPE, "broker", "1", "", DataOf(GetEndPointsMessage())}, {}},
      {"a LaunchApp response with an unknown sequence id and code",
       Response(kLaunchAppResponseType, 424242, 42, "ignored"),
       {"rx: launch 424242 42 1"}},
      {"a response whose data does not parse",
       {kLaunchAppResponseType, "broker", "1", "", "not xml"},
       {"rx: launch 0 0 1"}},
      {"IsAppInstalled", Response(kIsAppInstalledResponseType, 1, 0, "true"),
       {"rx: installed 1 0 true 1"}},
      {"IsAppRunning", Response(kIsAppRunningResponseType, 2, 0, "true"),
       {"rx: running 2 0 true 1"}},
      {"GetAppPath", Response(kGetAppPathResponseType, 3, 0, "/opt/x"), {"rx: path 3 0 '/opt/x' 1"}},
      {"GetProcessId", Response(kGetProcessIdResponseType, 4, 0, "77"), {"rx: pid 4 0 77 1"}},
      {"GetSpecifiers", Response(kGetSpecifiersResponseType, 5, 0, "<specifier>s</specifier>"),
       {"rx: specifiers 5 0 [s] 1"}},
  };
  for (const Case &c : cases) {
    Deliver({c.event});
    EXPECT_EQ(Calls().Take(), c.calls) << c.name;
  }
}

TEST_F(RoutingTest, EachResponseKindReadsItsReturnMessage) {
  AllReceivers receivers(dispatcher_, control_);
  struct Case {
    const char *type;
    const char *returnMsg;
    const char *result;  // what the callback received after sequence id and code
  };
  const Case cases[] = {
      {kIsAppInstalledResponseType, "true", "installed true"},
      {kIsAppInstalledResponseType, "TRUE", "installed false"},
      {kIsAppInstalledResponseType, " true", "installed false"},
      {kIsAppInstalledResponseType, "true ", "installed false"},
      {kIsAppInstalledResponseType, "", "installed false"},
      {kIsAppRunningResponseType, "true", "running true"},
      {kIsAppRunningResponseType, "yes", "running false"},
      {kGetProcessIdResponseType, "1234abc", "pid 1234"},
      {kGetProcessIdResponseType, "  -42", "pid -42"},
      {kGetProcessIdResponseType, "abc", "pid 0"},
      {kGetProcessIdResponseType, "", "pid 0"},
      {kGetProcessIdResponseType, "99999999999", "pid 2147483647"},
      {kGetProcessIdResponseType, "-99999999999", "pid -2147483648"},
      {kGetAppPathResponseType, "/opt/Example/Editor", "path '/opt/Example/Editor'"},
      {kGetAppPathResponseType, "", "path ''"},
      {kGetSpecifiersResponseType, "<specifier>com.a</specifier><specifier>com.b</specifier>",
       "specifiers [com.a|com.b]"},
      {kGetSpecifiersResponseType,
       "<specifier>a &amp; b</specifier><other>x</other><specifier></specifier>",
       "specifiers [a & b|]"},
      // Without a specifier the callbacks still learn how the request ended.
      {kGetSpecifiersResponseType, "", "specifiers null []"},
      {kGetSpecifiersResponseType, "<other>x</other>", "specifiers null []"},
  };
  std::vector<BrokerEvent> events;
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const int code = static_cast<int>(i) % 9;  // 8 is none of the named codes
    events.push_back(Response(cases[i].type, i + 1, code, cases[i].returnMsg));
    std::string result = cases[i].result;
    const std::size_t blank = result.find(' ');
    expected.push_back("rx: " + result.substr(0, blank) + " " + std::to_string(i + 1) + " " +
                       std::to_string(code) + result.substr(blank) + " 1");
  }
  // One reply: the events are routed in its order.
  Deliver(events);
  EXPECT_EQ(Calls().Take(), expected);
}

TEST_F(RoutingTest, SpecifiersThatDoNotParseStillReachTheCallbacks) {
  AllReceivers receivers(dispatcher_, control_);
  ControlResponseMessage response(kGetSpecifiersResponseType);
  response.SetSequenceId(9);
  response.SetReturnCode(MESSAGE_ERROR_FAILED);
  response.SetReturnMsg("<specifier>a");
  Internal().ActivateGetSpecifiersCallback(response);
  EXPECT_EQ(Calls().Take(), std::vector<std::string>{"rx: specifiers 9 7 null [] 1"});
}

TEST_F(RoutingTest, AThrowingReceiverKeepsOnlyItsOwnPassShort) {
  // Listeners: each failure is dropped and the next one called.
  LoggingListener listeners[3];
  listeners[0].name = "l0";
  listeners[0].then = [] { throw std::runtime_error("l0"); };
  listeners[1].name = "l1";
  listeners[1].then = [] { throw 1; };
  listeners[2].name = "l2";
  for (LoggingListener &listener : listeners) dispatcher_->AddMessageListener(&listener);
  // Refresh callbacks: the same.
  Context refreshes[2] = {{"r0", [] { throw std::runtime_error("r0"); }}, {"r1", nullptr}};
  for (Context &context : refreshes) dispatcher_->AddRefreshEndPointsCallback(OnRefresh<1>, &context);
  // A control callback's failure ends the pass of that response.
  bool thrown = false;
  Context launches[2] = {{"c0",
                          [&] {
                            if (thrown) return;
                            thrown = true;
                            throw std::runtime_error("c0");
                          }},
                         {"c1", nullptr}};
  for (Context &context : launches) control_->AddLaunchAppCallback(OnLaunch<1>, &context);

  GetEndPointsMessage answer;
  answer.SetRefreshEndPoints();
  Deliver({{"kestro.SuiteMessage.x", "a", "1", "", DataOf(SuiteMessage("kestro.SuiteMessage.x"))},
           {GetEndPointsMessage::TYPE, "broker", "1", "", DataOf(answer)},
           Response(kLaunchAppResponseType, 1, 0, ""), Response(kLaunchAppResponseType, 2, 0, "")});
  const std::string suite = ": kestro.SuiteMessage.x from a 1 suite";
  EXPECT_EQ(Calls().Take(),
            (std::vector<std::string>{"l0" + suite, "l1" + suite, "l2" + suite, "r0: refresh 1",
                                      "r1: refresh 1", "c0: launch 1 0 1", "c0: launch 2 0 1",
                                      "c1: launch 2 0 1"}));
  ReleaseAll();
}

}  // namespace
}  // namespace dispatchertest
