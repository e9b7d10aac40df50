#include "RegisterForEventsRequest.h"

#include <cxxabi.h>

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "BrokerDiscovery.h"
#include "EventData.h"
#include "IXWServiceManager.h"
#include "ReceiveLoopTiming.h"
#include "TerminationFlag.h"
#include "XWServiceManager.h"
#include "base/QKCast.h"
#include "base/QKExceptions.h"
#include "base/QKForcedUnwind.h"
#include "data/IQKIterator.h"
#include "data/IQKList.h"
#include "data/IQKMap.h"
#include "data/IQKMutableMap.h"
#include "data/IQKNumber.h"
#include "data/IQKString.h"
#include "data/QKStringLiteral.h"
#include "ncomm/INCRequest.h"
#include "ncomm/INCResult.h"
#include "ncomm/INCService.h"
#include "ncomm/NCPoolScope.h"
#include "thread/IQKThread.h"
#include "thread/QKSynchronized.h"

namespace ostrel {
namespace kestro {
namespace servicemgr {

using qkfoundation::qk_time_interval_t;
using qkfoundation::IQKType;
using qkfoundation::base::QKBadCast;
using qkfoundation::base::QKCast;
using qkfoundation::base::QKIllegalArgument;
using qkfoundation::base::QKNullPtr;
using qkfoundation::data::IQKIterator;
using qkfoundation::data::IQKList;
using qkfoundation::data::IQKMap;
using qkfoundation::data::IQKMutableMap;
using qkfoundation::data::IQKNumber;
using qkfoundation::data::IQKString;
using qkfoundation::ncomm::INCRequest;
using qkfoundation::ncomm::INCService;
using qkfoundation::thread::IQKThread;
using qkfoundation::thread::QKSynchronized;

IQKString *const RegisterForEventsRequest::ID = QK_LITERAL("mivo.waitforevent");

namespace {

std::string Text(IQKString *string) {
  return string ? std::string(string->UTF8String()) : std::string();
}

}  // namespace

RegisterForEventsRequest *RegisterForEventsRequest::Request(IQKString *serviceId, IQKString *appId,
                                                            IQKString *appVersion,
                                                            const EventCallbackControl &callbacks,
                                                            TerminationFlag *terminating) {
  return IQKType::AutoRelease(
      new RegisterForEventsRequest(serviceId, appId, appVersion, callbacks, terminating));
}

RegisterForEventsRequest::RegisterForEventsRequest(IQKString *serviceId, IQKString *appId,
                                                   IQKString *appVersion,
                                                   const EventCallbackControl &callbacks,
                                                   TerminationFlag *terminating)
    : XWIRequest(ID, serviceId),
      m_callbacks(callbacks),
      m_appId(appId),
      m_appVersion(appVersion),
      m_terminating(terminating) {}

RegisterForEventsRequest::~RegisterForEventsRequest() = default;

void RegisterForEventsRequest::Execute() {
  // The function too: the loop would call it.
  if (!m_callbacks.userData || !m_callbacks.callback) {
    QKIllegalArgument::Throw("RegisterForEventsRequest called without callback handler");
  }
  IXWServiceManager *connection = IXWServiceManager::Instance();
  IQKThread *thread = IQKThread::Spawn(this, IQKString::Format("KestroMsgRecv"), 0, false);
  connection->SetRegisterForEventsThread(thread);
}

INCRequest *RegisterForEventsRequest::SetupRequest() {
  INCRequest *request = XWIRequest::SetupRequest();
  IQKMutableMap *params = request->Params();
  params->Set(QK_LITERAL("sessionid"), XWServiceManager::SessionId());
  params->Set(EVENT_APPID_KEY, m_appId.Get());
  params->Set(EVENT_APPVERSION_KEY, m_appVersion.Get());
  params->Set(QK_LITERAL("libversion"), IQKNumber::Int(kLibVersion));
  return request;
}

void RegisterForEventsRequest::ProcessResult(IQKMap *results) {
  // Each field keeps its own reference (a copy of a string or list); the
  // value it held goes to the current pool.
  m_status = QKCast<IQKNumber>(results->Get(STATUS_KEY));
  m_message = QKCast<IQKString>(results->Get(MESSAGE_KEY));
  m_events = QKCast<IQKList>(results->Get(EVENT_KEY));
  if (!m_status) QKNullPtr::Throw();
}

QK_PASSES_FORCED_UNWIND void RegisterForEventsRequest::Run() {
  bool force = false;
  qk_time_interval_t launchTimeout = kLaunchTimeout;
  qk_time_interval_t wait = kFirstWait;
  int failures = 0;
  while (!m_terminating->IsSet()) {
    try {
      // The pass after a failure: what the listener asked of the broker on
      // the lost connection may never be answered.
      if (force && m_callbacks.startingOver) m_callbacks.startingOver(m_callbacks.userData);
      RunPass(force, launchTimeout, wait, failures);
      // Straight on to the next poll.
      failures = 0;
      wait = kFirstWait;
      force = false;
      launchTimeout = kLaunchTimeout;
      continue;
    } catch (abi::__forced_unwind &) {
      throw;
    } catch (...) {
      // A failed pass is not logged: the back-off follows.
    }
    // Counted no further once the wait is at its longest, so that neither
    // grows without bound.
    if (wait < kLongestWait) {
      ++failures;
      wait = std::min(wait + kWaitStep * failures, kLongestWait);
    }
    BackOff(wait);
    force = true;
    launchTimeout = kRetryLaunchTimeout;
  }
}

void RegisterForEventsRequest::RunPass(bool force, qk_time_interval_t launchTimeout,
                                       qk_time_interval_t &wait, int &failures) {
  qkfoundation::ncomm::NCPoolScope pool;
  ReceiveLoopTiming::Current().PassBegins(force, launchTimeout);
  GetService(force, launchTimeout);
  // Only failures to obtain the service make the back-off grow.
  wait = kFirstWait;
  failures = 0;
  if (IsOstrelIPCBrokerUpdating() && !IsOstrelIPCBrokerProcessExist()) throw std::runtime_error("");
  if (!IsOstrelIPCBrokerFileExist()) throw std::runtime_error("");
  INCService *service = GetService(false, kLaunchTimeout);
  INCRequest *request = SetupRequest();
  ProcessResult(service->Execute(request)->Results());
  if (m_events && !m_terminating->IsSet()) DeliverEvents();
}

void RegisterForEventsRequest::ReadEvent(IQKType *element, EventData &record) {
  // A list holds no null element: a null on the wire is the null object,
  // which the cast refuses like any other value that is not a map.
  IQKMap *event = QKCast<IQKMap>(element);
  record.status = m_status->IntValue();
  record.message = Text(m_message.Get());
  record.type = Text(QKCast<IQKString>(event->Get(EVENT_TYPE_KEY)));
  record.appId = Text(QKCast<IQKString>(event->Get(EVENT_APPID_KEY)));
  record.appVersion = Text(QKCast<IQKString>(event->Get(EVENT_APPVERSION_KEY)));
  record.extensionId = Text(QKCast<IQKString>(event->Get(EVENT_EXTENSIONID_KEY)));
  record.data = Text(QKCast<IQKString>(event->Get(EVENT_DATA_KEY)));
  record.scope = 0;
}

void RegisterForEventsRequest::DeliverEvents() {
  EventData record;
  std::exception_ptr malformed;
  IQKIterator *events = m_events->Iterator();
  while (events->HasNext()) {
    // Termination may have begun in the last callback, which may also have
    // deleted the listener.
    if (m_terminating->IsSet()) return;
    IQKType *element = events->Next();
    try {
      ReadEvent(element, record);
    } catch (QKBadCast &) {
      if (!malformed) malformed = std::current_exception();
      continue;
    }
    m_callbacks.callback(m_callbacks.userData, record);
  }
  // The well-formed events are in; the reply still counts as a failure.
  if (malformed) std::rethrow_exception(malformed);
}

void RegisterForEventsRequest::BackOff(qk_time_interval_t wait) {
  if (m_terminating->IsSet()) return;
  const qk_time_interval_t pause = ReceiveLoopTiming::Current().BackOff(wait);
  QKSynchronized lock(IQKThread::Self());
  // Tested under the monitor that Terminate notifies after setting the flag,
  // so a Terminate between this test and the wait cannot go unseen.
  if (!m_terminating->IsSet()) lock.WaitFor(pause);
}

}  // namespace servicemgr
}  // namespace kestro
}  // namespace ostrel
