#include "SampleMessages.h"

#include <cstring>

#include "MessageTestSupport.h"
#include "Messages/ControlResponseMessage.h"
#include "Messages/ControlResponseTypes.h"
#include "Messages/GetAppPathMessage.h"
#include "Messages/GetProcessIdMessage.h"
#include "Messages/GetSpecifiersMessage.h"
#include "Messages/IsAppInstalledMessage.h"
#include "Messages/IsAppRunningMessage.h"
#include "Messages/LaunchAppMessage.h"
#include "kestro/ErrorMessage.h"
#include "kestro/GetEndPointsMessage.h"
#include "kestro/MessageUtil.h"
#include "kestro/SuiteMessage.h"

namespace kestro_test {

using namespace ostrel::kestro;
using api5::EndPoint;
using api5::KestroMessage;

namespace {

const char kAwkward[] = " a<b> & c&amp;d \"e\" 'f' ";

EndPoint AwkwardEndPoint(const char *id) {
  EndPoint endPoint;
  endPoint.SetId(id);
  endPoint.SetAppId(kAwkward);
  endPoint.SetAppVersion("1.0 & <2>");
  return endPoint;
}

template <typename Message>
std::unique_ptr<KestroMessage> WithAppTexts(std::unique_ptr<Message> message) {
  api5::MessageUtil::SetAppId(*message, "com.example.<app>&");
  api5::MessageUtil::SetAppVersion(*message, kAwkward);
  return message;
}

template <typename Request>
std::unique_ptr<KestroMessage> FilledRequest() {
  auto request = std::make_unique<Request>();
  request->SetSequenceId(18446744073709551615ul);
  request->SetTargetSpecifier(kAwkward);
  return WithAppTexts(std::move(request));
}

std::unique_ptr<KestroMessage> FilledResponse(const char *type) {
  auto response = std::make_unique<impl::ControlResponseMessage>(type);
  response->SetSequenceId(42);
  response->SetReturnCode(static_cast<KestroMessageErrorCode>(-12345));
  response->SetReturnMsg(std::string(type) == impl::kGetSpecifiersResponseType
                             ? "<specifier>a&amp;b</specifier><specifier>c</specifier>"
                             : kAwkward);
  return WithAppTexts(std::move(response));
}

// "GetAppPathResponse" for "kestro.ControlMessage.GetAppPath.Response".
std::string ResponseName(const std::string &type) {
  const std::string kind = type.substr(type.find('.', std::strlen("kestro.")) + 1);
  return kind.substr(0, kind.find('.')) + "Response";
}

}  // namespace

std::vector<NamedMessage> EmptyMessages() {
  std::vector<NamedMessage> messages = {
      {"SuiteMessage",
       [] { return std::make_unique<api5::SuiteMessage>("kestro.SuiteMessage.t"); }},
      {"ErrorMessage", [] { return std::make_unique<api5::ErrorMessage>(); }},
      {"GetEndPointsMessage", [] { return std::make_unique<impl::GetEndPointsMessage>(); }},
      {"GetAppPathMessage", [] { return std::make_unique<impl::GetAppPathMessage>(); }},
      {"GetProcessIdMessage", [] { return std::make_unique<impl::GetProcessIdMessage>(); }},
      {"GetSpecifiersMessage", [] { return std::make_unique<impl::GetSpecifiersMessage>(); }},
      {"IsAppInstalledMessage", [] { return std::make_unique<impl::IsAppInstalledMessage>(); }},
      {"IsAppRunningMessage", [] { return std::make_unique<impl::IsAppRunningMessage>(); }},
      {"LaunchAppMessage", [] { return std::make_unique<impl::LaunchAppMessage>(); }},
  };
  for (const char *type : impl::kControlResponseTypes) {
    messages.push_back({ResponseName(type),
                        [type] { return std::make_unique<impl::ControlResponseMessage>(type); }});
  }
  return messages;
}

std::vector<NamedMessage> FilledMessages() {
  std::vector<NamedMessage> messages = {
      {"SuiteMessage",
       [] {
         auto message = std::make_unique<api5::SuiteMessage>("kestro.SuiteMessage.a<b>&c");
         message->SetPayload(std::string(1000, '\x7f').c_str());
         message->SetSource(AwkwardEndPoint("source"));
         const EndPoint destinations[] = {AwkwardEndPoint("1"), AwkwardEndPoint("2")};
         message->SetDestinations(destinations, 2);
         return WithAppTexts(std::move(message));
       }},
      {"ErrorMessage",
       [] {
         auto message = std::make_unique<api5::ErrorMessage>();
         message->SetData(
             "<data><error> x &amp; &lt;y&gt; </error><fault a='\"q\"' b=\"&lt;\">\n"
             "  <reason>r &amp; s</reason><empty/></fault></data>");
         return WithAppTexts(std::move(message));
       }},
      {"GetEndPointsMessage",
       [] {
         const std::string own = XmlOf(AwkwardEndPoint("own"));
         auto message = std::make_unique<impl::GetEndPointsMessage>();
         message->SetData(("<data><refreshEndPoints>true</refreshEndPoints><result><source>" + own +
                           "</source><endPoints>" + XmlOf(AwkwardEndPoint("1")) +
                           XmlOf(AwkwardEndPoint("2")) + "</endPoints></result></data>")
                              .c_str());
         return WithAppTexts(std::move(message));
       }},
      {"GetAppPathMessage", FilledRequest<impl::GetAppPathMessage>},
      {"GetProcessIdMessage", FilledRequest<impl::GetProcessIdMessage>},
      {"GetSpecifiersMessage",
       [] {
         auto request = std::make_unique<impl::GetSpecifiersMessage>();
         request->SetSequenceId(1234567890123ul);
         return WithAppTexts(std::move(request));
       }},
      {"IsAppInstalledMessage", FilledRequest<impl::IsAppInstalledMessage>},
      {"IsAppRunningMessage", FilledRequest<impl::IsAppRunningMessage>},
      {"LaunchAppMessage",
       [] {
         auto request = std::make_unique<impl::LaunchAppMessage>();
         request->SetSequenceId(5);
         request->SetTargetSpecifier(kAwkward);
         request->SetCmdLine(std::string(kAwkward) + std::string(100, 'x'));
         request->SetFocus(true);
         return WithAppTexts(std::move(request));
       }},
  };
  for (const char *type : impl::kControlResponseTypes) {
    messages.push_back({ResponseName(type), [type] { return FilledResponse(type); }});
  }
  return messages;
}

std::string Describe(const KestroMessage &message) {
  const std::string data = Written(message.GetDataSize(), [&](char *out) { message.GetData(out); });
  return KESTRO_TEXT(message, GetType) + " | " + std::to_string(message.GetScope()) + " | " +
         KESTRO_TEXT(message, GetAppId) + " | " + KESTRO_TEXT(message, GetAppVersion) + " | " +
         data;
}

}  // namespace kestro_test
