#include "XWServiceManager.h"

#include <cxxabi.h>

#include <cmath>
#include <stdexcept>

#include "BrokerDiscovery.h"
#include "DispatchEventRequest.h"
#include "EventCallbackControl.h"
#include "EventData.h"
#include "IEventDataListener.h"
#include "RegisterForEventsRequest.h"
#include "TerminationFlag.h"
#include "base/IQKException.h"
#include "base/QKExceptions.h"
#include "base/QKForcedUnwind.h"
#include "data/IQKDate.h"
#include "data/IQKList.h"
#include "data/IQKNumber.h"
#include "data/IQKString.h"
#include "duskwell/IQKDriveSupport.h"
#include "ncomm/INCChannelFactory.h"
#include "ncomm/INCService.h"
#include "ncomm/NCPoolScope.h"
#include "system/IQKEnvironment.h"
#include "thread/IQKThread.h"
#include "thread/QKSynchronized.h"
#include "util/IQKLog.h"

namespace ostrel {
namespace kestro {
namespace servicemgr {

using qkfoundation::qk_time_interval_t;
using qkfoundation::IQKType;
using qkfoundation::base::IQKException;
using qkfoundation::base::QKAdopt;
using qkfoundation::base::QKIllegalState;
using qkfoundation::base::QKRef;
using qkfoundation::data::IQKDate;
using qkfoundation::data::IQKList;
using qkfoundation::data::IQKNumber;
using qkfoundation::data::IQKString;
using qkfoundation::duskwell::IQKDriveSupport;
using qkfoundation::ncomm::INCChannelFactory;
using qkfoundation::ncomm::INCService;
using qkfoundation::ncomm::NCPoolScope;
using qkfoundation::system::IQKEnvironment;
using qkfoundation::thread::IQKThread;
using qkfoundation::thread::QKSynchronized;
using qkfoundation::util::IQKLog;

std::atomic<XWServiceManager *> XWServiceManager::s_Instance{nullptr};

namespace {

// Made by the first connection and kept to the very end of the process: a
// receive thread that outlives the host's main function may still send it.
std::atomic<IQKString *> g_sessionId{nullptr};

void MakeSessionId() {
  if (g_sessionId.load()) return;
  NCPoolScope pool;
  IQKType *pid = IQKNumber::Int(IQKEnvironment::Instance()->ProcessId());
  IQKType *seconds = IQKNumber::Long(static_cast<long long>(std::floor(IQKDate::Now())));
  IQKString *id = IQKString::Format("%@.%@", pid, seconds)->Copy();
  IQKString *none = nullptr;
  if (!g_sessionId.compare_exchange_strong(none, id)) IQKType::Release(id);
}

// The broker's one launch argument.
IQKString *LaunchArgument() {
  IQKEnvironment *environment = IQKEnvironment::Instance();
  IQKString *configured = environment->Get(
      IQKString::UTF8String(XWServiceManager::kLaunchParamVariable), nullptr);
  if (configured) return configured;
  return IQKString::Format("%s%@", XWServiceManager::kLaunchedByPrefix,
                           static_cast<IQKType *>(environment->MainExecutable()));
}

// What a failed registration or dispatch reports: a foundation exception is
// logged, anything else is not.
KestroMessageErrorCode Failed(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (IQKException &e) {
    e.Log(IQKLog::ERROR);
  } catch (...) {
  }
  return MESSAGE_ERROR_FAILED;
}

}  // namespace

IXWServiceManager *IXWServiceManager::Instance() {
  XWServiceManager *instance = XWServiceManager::s_Instance.load();
  if (!instance) {
    instance = new XWServiceManager;
    XWServiceManager::s_Instance.store(instance);
  }
  return instance;
}

XWServiceManager::XWServiceManager() : m_terminating(QKAdopt(new TerminationFlag)) {
  if (IsOstrelIPCBrokerUpdating()) throw std::runtime_error(kUpdateInProgress);
  if (!IsOstrelIPCBrokerFileExist()) throw std::runtime_error(kBrokerMissing);
  MakeSessionId();
}

XWServiceManager::~XWServiceManager() {
  try {
    Terminate();
  } catch (...) {
  }
  s_Instance.store(nullptr);
}

IQKString *XWServiceManager::SessionId() {
  return g_sessionId.load();
}

void XWServiceManager::EventDataCallback(void *userData, const EventData &event) {
  static_cast<IEventDataListener *>(userData)->Finished(event);
}

void XWServiceManager::StartingOverCallback(void *userData) {
  static_cast<IEventDataListener *>(userData)->StartingOver();
}

QK_PASSES_FORCED_UNWIND KestroMessageErrorCode
XWServiceManager::RegisterForEvents(const std::string &serviceId, const std::string &appId,
                                    const std::string &appVersion, IEventDataListener *listener) {
  NCPoolScope pool;
  try {
    IQKString *channel = IQKString::UTF8String(serviceId.c_str());
    IQKString *app = IQKString::UTF8String(appId.c_str());
    IQKString *version = IQKString::UTF8String(appVersion.c_str());
    EventCallbackControl callbacks;
    callbacks.callback = &EventDataCallback;
    callbacks.userData = listener;
    callbacks.startingOver = &StartingOverCallback;
    RegisterForEventsRequest::Request(channel, app, version, callbacks, m_terminating.Get())
        ->Execute();
    return MESSAGE_ERROR_NONE;
  } catch (abi::__forced_unwind &) {
    throw;
  } catch (...) {
    return Failed(std::current_exception());
  }
}

QK_PASSES_FORCED_UNWIND KestroMessageErrorCode
XWServiceManager::DispatchEvent(const std::string &serviceId, EventData &event) {
  NCPoolScope pool;
  try {
    if (IsOstrelIPCBrokerUpdating() && !IsOstrelIPCBrokerProcessExist()) {
      return MESSAGE_ERROR_BROKER_UPDATING;
    }
    if (!IsOstrelIPCBrokerFileExist()) return MESSAGE_ERROR_BROKER_NOT_FOUND;
    DispatchEventRequest::Request(IQKString::UTF8String(serviceId.c_str()), &event)->Execute();
    return event.status != 0 ? MESSAGE_ERROR_FAILED : MESSAGE_ERROR_NONE;
  } catch (abi::__forced_unwind &) {
    throw;
  } catch (...) {
    return Failed(std::current_exception());
  }
}

INCService *XWServiceManager::GetCtrlService(bool force, qk_time_interval_t launchTimeout) {
  // The monitor guards only the cache. What a new service needs (the
  // environment, the files, the drive support) is prepared outside it, and
  // a replaced service is disposed outside it, so no other monitor is ever
  // entered while this one is held.
  {
    QKSynchronized lock(this);
    CheckNotTerminating();
    if (m_service && !force) return IQKType::AutoRelease(IQKType::Retain(m_service.Get()));
  }
  IQKDriveSupport *support = IQKDriveSupport::GetQZPInstance();
  support->SetAgentExecutable(IQKString::UTF8String(BrokerExecutable().c_str()));
  IQKString *pipe = support->CtrlPipeName();
  IQKType *argument = LaunchArgument();
  INCChannelFactory *factory =
      support->NewLaunchingChannelFactory(pipe, IQKList::List(1, &argument), launchTimeout);
  QKRef<INCService> replaced;
  INCService *service = nullptr;
  {
    QKSynchronized lock(this);
    // Termination may have begun meanwhile; it disposes what it finds here.
    CheckNotTerminating();
    if (m_service && !force) return IQKType::AutoRelease(IQKType::Retain(m_service.Get()));
    replaced = QKRef<INCService>::Adopt(m_service.Detach());
    m_service = INCService::Service(factory, kMaxConnections, 0);
    service = IQKType::AutoRelease(IQKType::Retain(m_service.Get()));
  }
  // A request still running on it fails.
  if (replaced) replaced->Dispose(true);
  return service;
}

void XWServiceManager::CheckNotTerminating() {
  if (m_terminating->IsSet()) {
    QKIllegalState::Throw("Tried to aquire CtrlService although terminate is in progress");
  }
}

QK_PASSES_FORCED_UNWIND void XWServiceManager::Terminate() {
  // Once set, the flag stays. The steps after it are repeated by a later
  // call when an earlier one did not get through them (its thread was
  // cancelled while it waited for the receive thread); each finds only what
  // is left to do.
  m_terminating->Set();
  QKRef<IQKThread> thread;
  QKRef<INCService> service;
  {
    QKSynchronized lock(this);
    thread = m_receiveThread.Get();
    service = m_service.Get();
  }
  try {
    NCPoolScope pool;
    if (thread) {
      // Ends a back-off wait of the receive loop, which tests the flag under
      // this monitor.
      QKSynchronized wake(thread.Get());
      wake.NotifyAll();
    }
    if (service) {
      // Also ends a pending long poll, with a failure. No GetCtrlService
      // makes another one now.
      service->Dispose(true);
      QKSynchronized lock(this);
      if (m_service.Get() == service.Get()) IQKType::Release(m_service.Detach());
    }
  } catch (abi::__forced_unwind &) {
    throw;
  } catch (...) {
    // The service that failed to close stays until the destructor.
    Failed(std::current_exception());
  }
  if (thread) {
    // At once when this is the receive thread itself.
    thread->JoinUntilThreadTerminates();
    QKRef<IQKThread> joined;
    {
      QKSynchronized lock(this);
      joined = QKRef<IQKThread>::Adopt(m_receiveThread.Detach());
    }
  }
}

bool XWServiceManager::IsTerminating() {
  return m_terminating->IsSet();
}

void XWServiceManager::SetRegisterForEventsThread(IQKThread *thread) {
  QKSynchronized lock(this);
  if (thread == m_receiveThread.Get()) return;
  m_receiveThread = thread;
}

}  // namespace servicemgr
}  // namespace kestro
}  // namespace ostrel
