#include "BrokerCalls.h"

#include <chrono>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Bus.h"
#include "CallSession.h"
#include "ClientText.h"
#include "ControlAnswers.h"
#include "data/IQKList.h"
#include "data/IQKMap.h"
#include "data/IQKMutableMap.h"
#include "data/IQKNumber.h"
#include "data/IQKString.h"
#include "data/QKStringLiteral.h"
#include "kestro/EndPoint.h"
#include "kestro/GetEndPointsMessage.h"
#include "kestro/SuiteMessage.h"
#include "ncomm/NCPoolScope.h"
#include "ncomm/NCServerStream.h"
#include "util/QKLog.h"

namespace ostrel {
namespace kestro {
namespace broker {

using qkfoundation::IQKType;
using qkfoundation::data::IQKList;
using qkfoundation::data::IQKMap;
using qkfoundation::data::IQKMutableMap;
using qkfoundation::data::IQKNumber;
using qkfoundation::data::IQKString;
using qkfoundation::util::QKLog;

namespace {

using Clock = std::chrono::steady_clock;

// The most an answer to a control request is taken to cost when room is
// kept for it before it is made.
constexpr std::size_t kAnswerBytes = 4096;

// A request the calls cannot take, answered with an error reply.
struct CallError {
  const char *reason;
  std::string why;
};

// `key` is a literal of this file. Its string is looked up in the literal
// cache once per thread: every look-up there takes a process-wide lock.
IQKType *Entry(IQKMap *map, const char *key) {
  thread_local std::vector<std::pair<const char *, IQKString *>> made;
  for (const auto &entry : made) {
    if (entry.first == key) return map->Get(entry.second);
  }
  IQKString *literal = qkfoundation::data::QKStringMakeLiteral(key, std::strlen(key));
  made.emplace_back(key, literal);
  return map->Get(literal);
}

IQKString *OptionalText(IQKMap *map, const char *key, const char *call) {
  IQKType *value = Entry(map, key);
  if (!value) return nullptr;
  IQKString *text = dynamic_cast<IQKString *>(value);
  if (!text)
    throw CallError{"kBadParameter", std::string(call) + ": \"" + key + "\" is not a string"};
  return text;
}

IQKString *RequiredText(IQKMap *map, const char *key, const char *call) {
  IQKString *text = OptionalText(map, key, call);
  if (!text) throw CallError{"kMissingParameter", std::string(call) + ": no \"" + key + "\""};
  return text;
}

IQKString *RequiredName(IQKMap *map, const char *key, const char *call) {
  IQKString *text = RequiredText(map, key, call);
  if (std::strlen(text->UTF8String()) > BrokerCalls::kMaxNameBytes) {
    throw CallError{"kBadParameter", std::string(call) + ": \"" + key + "\" is longer than " +
                                         std::to_string(BrokerCalls::kMaxNameBytes) + " bytes"};
  }
  return text;
}

IQKMap *RequiredMap(IQKMap *map, const char *key, const char *call) {
  IQKType *value = Entry(map, key);
  if (!value) throw CallError{"kMissingParameter", std::string(call) + ": no \"" + key + "\""};
  IQKMap *found = dynamic_cast<IQKMap *>(value);
  if (!found)
    throw CallError{"kBadParameter", std::string(call) + ": \"" + key + "\" is not a map"};
  return found;
}

IQKMutableMap *StatusPayload(int status) {
  IQKMutableMap *payload = IQKMutableMap::Map(2);
  static IQKString *const kStatus = QK_LITERAL("status");
  payload->Set(kStatus, IQKNumber::Int(status));
  return payload;
}

void ReplyError(CallSession &session, const char *reason, const std::string &why) {
  QKLog::Error("Connection %ld: request refused (%s): %s", session.ConnectionId(), reason,
               ForLog(why).c_str());
  session.Reply(1, qkfoundation::ncomm::NCServerStream::ErrorPayload(reason, why.c_str()));
}

std::string Text(IQKString *text) {
  return text ? text->UTF8String() : "";
}

}  // namespace

BrokerCalls::BrokerCalls(Bus &bus, const ControlAnswers &control) : bus_(bus), control_(control) {}

bool BrokerCalls::Handle(IQKType *value, CallSession &session) {
  IQKString *call = nullptr;
  IQKMap *params = nullptr;
  if (!qkfoundation::ncomm::NCServerStream::ParseRequest(value, call, params)) {
    ReplyError(session, "kBadRequest", "a request is a list of a call name and a parameter map");
    return true;
  }
  try {
    const std::string name = call->UTF8String();
    if (name == kWaitForEvent) return WaitForEvent(params, session);
    if (name == kDispatchEvent) {
      DispatchEvent(params, session);
      return true;
    }
    throw CallError{"kUnknownCall", "unknown call \"" + CutUtf8(name, kMaxNameBytes) + "\""};
  } catch (CallError &error) {
    ReplyError(session, error.reason, error.why);
    return true;
  }
}

void BrokerCalls::Serve(qkfoundation::ncomm::NCServerStream &stream, CallSession &session) {
  for (;;) {
    qkfoundation::ncomm::NCPoolScope requestPool;
    IQKType *value = stream.ReadValue();
    if (qkfoundation::ncomm::NCServerStream::IsClosing(value)) return;
    if (!Handle(value, session)) return;
  }
}

bool BrokerCalls::WaitForEvent(IQKMap *params, CallSession &session) {
  const RegistrationKey key{Text(RequiredName(params, "sessionid", kWaitForEvent)),
                            Text(RequiredName(params, "xwi.serviceId", kWaitForEvent))};
  IQKString *appId = RequiredName(params, "appid", kWaitForEvent);
  IQKString *appVersion = RequiredName(params, "appversion", kWaitForEvent);
  Bus::Poll poll;
  if (!bus_.BeginPoll(key, appId, appVersion, session.ConnectionId(), &session, poll)) {
    throw CallError{"kTooManyRegistrations", "the broker holds its most registrations (" +
                                                 std::to_string(bus_.Settings().maxRegistrations) +
                                                 ")"};
  }
  // However the poll leaves, an exception included, the bus lets go of the
  // session: its connection may end with the poll. A dispatch that took the
  // poll's events just before is waited for; what it could not write goes
  // back to the queue.
  struct PollEnd {
    Bus &bus;
    Bus::Poll &poll;
    CallSession &session;
    ~PollEnd() {
      bus.EndPoll(poll);
      std::vector<BusEvent> unsent;
      session.AwaitDelivery(unsent);
      if (unsent.empty()) return;
      try {
        bus.Requeue(poll, std::move(unsent));
      } catch (...) {
        QKLog::Error("Connection %ld: events of a reply not written are lost",
                     session.ConnectionId());
      }
    }
  } end{bus_, poll, session};
  const Clock::time_point deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(
                         std::chrono::duration<double>(bus_.Settings().hold));
  std::vector<BusEvent> events;
  // The client sent something while the poll was held: unless a dispatch
  // answered the poll meanwhile, it has gone (or is out of step).
  bool clientStirred = false;
  for (;;) {
    const Clock::time_point now = Clock::now();
    switch (bus_.Take(poll, events, now >= deadline)) {
      case Bus::PollState::kWaiting:
        if (clientStirred) return false;
        clientStirred =
            session.WaitForEvents(std::chrono::duration<double>(deadline - now).count()) ==
            CallSession::WaitOutcome::kClientGone;
        break;
      case Bus::PollState::kEvents:
        try {
          session.Reply(0, EventsPayload(events));
        } catch (...) {
          bus_.Requeue(poll, std::move(events));
          throw;
        }
        return true;
      case Bus::PollState::kDelivered: {
        std::vector<BusEvent> unsent;
        try {
          session.FinishDelivery(unsent);
        } catch (...) {
          bus_.Requeue(poll, std::move(unsent));
          throw;
        }
        return true;
      }
      case Bus::PollState::kSuperseded:
      case Bus::PollState::kEnded:
        session.Reply(0, StatusPayload(0));
        return true;
      case Bus::PollState::kStopping:
        return false;
    }
  }
}

IQKMap *BrokerCalls::EventsPayload(const std::vector<BusEvent> &events) {
  std::vector<IQKType *> maps;
  maps.reserve(events.size());
  for (const BusEvent &event : events) maps.push_back(event.map.Get());
  IQKMutableMap *payload = StatusPayload(0);
  static IQKString *const kEvent = QK_LITERAL("event");
  payload->Set(kEvent, IQKList::List(static_cast<int>(maps.size()), maps.data()));
  return payload;
}

void BrokerCalls::DispatchEvent(IQKMap *params, CallSession &session) {
  // The held polls that this dispatch answers are written from this thread,
  // before the dispatch's own reply.
  Bus::DirectReplies direct;
  const std::string channel = Text(RequiredName(params, "xwi.serviceId", kDispatchEvent));
  IQKMap *event = RequiredMap(params, "event", kDispatchEvent);
  IQKString *type = RequiredText(event, "type", kDispatchEvent);
  const RegistrationKey from{Text(RequiredName(event, "sessionid", kDispatchEvent)), channel};
  IQKString *appId = RequiredText(event, "appid", kDispatchEvent);
  IQKString *appVersion = RequiredText(event, "appversion", kDispatchEvent);
  IQKString *data = OptionalText(event, "data", kDispatchEvent);
  IQKString *extensionId = OptionalText(event, "extensionid", kDispatchEvent);

  const std::string typeText = Text(type);
  Bus::Outcome outcome;
  if (typeText.compare(0, std::strlen(api5::SuiteMessage::TYPE_PREFIX),
                       api5::SuiteMessage::TYPE_PREFIX) == 0) {
    api5::SuiteMessage message(typeText.c_str());
    message.SetData(data ? data->UTF8String() : "");
    // Refused before the destinations are copied; the bus checks it too.
    const std::size_t count = message.GetDestinationCount();
    if (count > bus_.Settings().maxDestinations) {
      outcome = bus_.TooManyDestinations(count);
    } else {
      std::vector<api5::EndPoint> destinations(count);
      message.GetDestinations(destinations.data());
      outcome =
          bus_.RouteSuiteMessage(from, BusEvent::Routed(type, appId, appVersion, data, extensionId),
                                 typeText, destinations);
    }
  } else if (typeText == impl::GetEndPointsMessage::TYPE) {
    outcome = bus_.SendEndPointList(from);
  } else if (ControlAnswers::ResponseTypeOf(typeText)) {
    outcome = bus_.ReserveAnswer(from, kAnswerBytes);
    if (outcome.accepted) {
      const ControlAnswer answer = control_.Answer(typeText, data ? data->UTF8String() : "");
      bus_.Answer(from, BusEvent::Reply(answer.responseType, answer.Data()));
      QKLog::Debug("Answered %s (sequence id %lu, specifier '%s'): code %d, '%s'",
                   ForLog(typeText).c_str(), answer.sequenceId, ForLog(answer.specifier).c_str(),
                   static_cast<int>(answer.code), ForLog(answer.message).c_str());
    }
  } else {
    QKLog::Debug("Not routed: %s from %s", ForLog(typeText).c_str(), ForLog(Text(appId)).c_str());
  }
  direct.Write();
  if (outcome.accepted) {
    session.Reply(0, StatusPayload(0));
    return;
  }
  QKLog::Error("Refused %s of %s: %s", ForLog(typeText).c_str(), ForLog(Text(appId)).c_str(),
               outcome.message.c_str());
  IQKMutableMap *payload = StatusPayload(1);
  payload->Set(QK_LITERAL("message"),
               IQKString::UTF8String(outcome.message.c_str(), outcome.message.size()));
  session.Reply(0, payload);
}

}  // namespace broker
}  // namespace kestro
}  // namespace ostrel
