#include "DispatchEventRequest.h"

#include <cstring>

#include "EventData.h"
#include "XWServiceManager.h"
#include "base/QKCast.h"
#include "base/QKExceptions.h"
#include "data/IQKMap.h"
#include "data/IQKMutableMap.h"
#include "data/IQKNumber.h"
#include "data/IQKString.h"
#include "data/QKStringLiteral.h"
#include "impl/QKUTF8String.h"
#include "ncomm/INCRequest.h"

namespace ostrel {
namespace kestro {
namespace servicemgr {

using qkfoundation::IQKType;
using qkfoundation::base::QKCast;
using qkfoundation::base::QKNullPtr;
using qkfoundation::data::IQKMap;
using qkfoundation::data::IQKMutableMap;
using qkfoundation::data::IQKNumber;
using qkfoundation::data::IQKString;
using qkfoundation::ncomm::INCRequest;

IQKString *const DispatchEventRequest::ID = QK_LITERAL("mivo.dispatchevent");

namespace {

// A record text as a foundation string: up to its first NUL byte. The
// string keeps the bytes, so the serializer writes them without converting
// them twice (to units here, back to UTF-8 on the wire).
IQKString *Utf8(const std::string &text) {
  return qkfoundation::impl::QKUTF8String::Create(text.c_str(), std::strlen(text.c_str()))
      .AutoRelease();
}

}  // namespace

DispatchEventRequest *DispatchEventRequest::Request(IQKString *serviceId, EventData *event) {
  return IQKType::AutoRelease(new DispatchEventRequest(serviceId, event));
}

DispatchEventRequest::DispatchEventRequest(IQKString *serviceId, EventData *event)
    : XWIRequest(ID, serviceId), m_event(event) {}

DispatchEventRequest::~DispatchEventRequest() = default;

INCRequest *DispatchEventRequest::SetupRequest() {
  INCRequest *request = XWIRequest::SetupRequest();
  IQKMutableMap *event = IQKMutableMap::Map(10);
  event->Set(QK_LITERAL("type"), Utf8(m_event->type));
  event->Set(QK_LITERAL("scope"), IQKNumber::Int(0));
  event->Set(QK_LITERAL("appid"), Utf8(m_event->appId));
  event->Set(QK_LITERAL("appversion"), Utf8(m_event->appVersion));
  if (!m_event->extensionId.empty()) {
    event->Set(QK_LITERAL("extensionid"), Utf8(m_event->extensionId));
  }
  if (!m_event->data.empty()) event->Set(QK_LITERAL("data"), Utf8(m_event->data));
  event->Set(QK_LITERAL("sessionid"), XWServiceManager::SessionId());
  if (m_event->type.compare(0, std::strlen(kControlTypePrefix), kControlTypePrefix) == 0) {
    event->Set(QK_LITERAL("mode"), QK_LITERAL("asynchronous"));
  }
  event->Set(QK_LITERAL("libversion"), IQKNumber::Int(m_event->libVersion));
  request->Params()->Set(EVENT_KEY, event);
  return request;
}

void DispatchEventRequest::ProcessResult(IQKMap *results) {
  IQKNumber *status = QKCast<IQKNumber>(results->Get(STATUS_KEY));
  IQKString *message = QKCast<IQKString>(results->Get(MESSAGE_KEY));
  if (!status) QKNullPtr::Throw();
  m_event->status = status->IntValue();
  m_event->message = message ? message->UTF8String() : "";
}

}  // namespace servicemgr
}  // namespace kestro
}  // namespace ostrel
