#include "XWIRequest.h"

#include "IXWServiceManager.h"
#include "data/IQKMap.h"
#include "data/IQKMutableMap.h"
#include "data/IQKString.h"
#include "data/QKStringLiteral.h"
#include "ncomm/INCRequest.h"
#include "ncomm/INCResult.h"
#include "ncomm/INCService.h"

namespace ostrel {
namespace kestro {
namespace servicemgr {

using qkfoundation::qk_time_interval_t;
using qkfoundation::data::IQKString;
using qkfoundation::ncomm::INCRequest;
using qkfoundation::ncomm::INCService;

IQKString *const STATUS_KEY = QK_LITERAL("status");
IQKString *const MESSAGE_KEY = QK_LITERAL("message");
IQKString *const EVENT_KEY = QK_LITERAL("event");
IQKString *const EVENT_TYPE_KEY = QK_LITERAL("type");
IQKString *const EVENT_EXTENSIONID_KEY = QK_LITERAL("extensionid");
IQKString *const EVENT_DATA_KEY = QK_LITERAL("data");
IQKString *const EVENT_APPID_KEY = QK_LITERAL("appid");
IQKString *const EVENT_APPVERSION_KEY = QK_LITERAL("appversion");

XWIRequest::XWIRequest(IQKString *callId, IQKString *serviceId)
    : m_callId(callId), m_serviceId(serviceId) {}

XWIRequest::~XWIRequest() = default;

void XWIRequest::Run() {}

void XWIRequest::Execute() {
  INCService *service = GetService(false, kLaunchTimeout);
  INCRequest *request = SetupRequest();
  ProcessResult(service->Execute(request)->Results());
}

INCRequest *XWIRequest::SetupRequest() {
  INCRequest *request = INCRequest::Request(m_callId.Get());
  request->Params()->Set(XWISERVICE_KEY, m_serviceId.Get());
  return request;
}

INCService *XWIRequest::GetService(bool force, qk_time_interval_t launchTimeout) {
  return IXWServiceManager::Instance()->GetCtrlService(force, launchTimeout);
}

}  // namespace servicemgr
}  // namespace kestro
}  // namespace ostrel
