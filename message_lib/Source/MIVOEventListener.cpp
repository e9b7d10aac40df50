#include "MIVOEventListener.h"

#include <cxxabi.h>

#include <cstring>
#include <memory>
#include <vector>

#include "DropFailures.h"
#include "EventData.h"
#include "Messages/ControlResponseMessage.h"
#include "Messages/ControlResponseTypes.h"
#include "Messages/GetEndPointsMessageAccess.h"
#include "RoutingScope.h"
#include "kestro/ErrorMessage.h"
#include "kestro/GetEndPointsMessage.h"
#include "kestro/IKestroMessageListener.h"
#include "kestro/KestroMessage.h"
#include "kestro/MessageUtil.h"
#include "thread/QKMutexLock.h"

namespace ostrel {
namespace kestro {
namespace impl {

using api5::EndPoint;
using api5::KestroMessage;
using api5::MessageUtil;
using qkfoundation::thread::QKMutexLock;

namespace {

// Frees a dispatcher that a listener retired during the event routed now,
// with its event listener, once the routing is over: also when a listener
// ends the thread (its exit unwinds through here).
class RetiredCleanup {
 public:
  explicit RetiredCleanup(KestroMessageDispatcher *dispatcher) : m_dispatcher(dispatcher) {}
  ~RetiredCleanup() {
    // Nothing uses the dispatcher or its event listener any more: the
    // receive loop delivers no further event once its connection is gone.
    if (!m_dispatcher->IsRetired()) return;
    m_dispatcher->Terminate();  // deletes the event listener
    delete m_dispatcher;
  }
  RetiredCleanup(const RetiredCleanup &) = delete;
  RetiredCleanup &operator=(const RetiredCleanup &) = delete;

 private:
  KestroMessageDispatcher *m_dispatcher;
};

// The dispatcher's operation for each control-response type.
struct ResponseRoute {
  const char *type;
  void (KestroMessageDispatcher::*activate)(const ControlResponseMessage &);
};

const ResponseRoute kResponseRoutes[] = {
    {kGetSpecifiersResponseType, &KestroMessageDispatcher::ActivateGetSpecifiersCallback},
    {kLaunchAppResponseType, &KestroMessageDispatcher::ActivateLaunchAppCallback},
    {kIsAppInstalledResponseType, &KestroMessageDispatcher::ActivateIsAppInstalledCallback},
    {kIsAppRunningResponseType, &KestroMessageDispatcher::ActivateIsAppRunningCallback},
    {kGetAppPathResponseType, &KestroMessageDispatcher::ActivateGetAppPathCallback},
    {kGetProcessIdResponseType, &KestroMessageDispatcher::ActivateGetProcessIdCallback},
};

}  // namespace

MIVOEventListener::MIVOEventListener(KestroMessageDispatcher &dispatcher)
    : m_messageListeners(&dispatcher.MessageListeners()),
      m_errorListeners(&dispatcher.ErrorListeners()),
      m_dispatcher(&dispatcher) {}

MIVOEventListener::~MIVOEventListener() = default;

QK_PASSES_FORCED_UNWIND void MIVOEventListener::Finished(const servicemgr::EventData &event) {
  // Declared first, so it runs after the routing scope has ended.
  RetiredCleanup cleanup(m_dispatcher);
  RoutingScope routing(m_dispatcher);
  try {
    Route(event);
  } catch (abi::__forced_unwind &) {
    // A listener ended the thread (or the thread was cancelled): the exit
    // goes on, the dispatcher stays usable for its last release.
    throw;
  } catch (...) {
    // Ends the routing of this event only. An endpoint list lost so, read
    // or not, may have answered the pending refresh, which nothing else
    // would end: it ends here.
    if (event.type == GetEndPointsMessage::TYPE) m_dispatcher->EndRefresh();
  }
}

void MIVOEventListener::StartingOver() {
  m_dispatcher->EndRefresh();
}

void MIVOEventListener::Route(const servicemgr::EventData &event) {
  std::unique_ptr<KestroMessage> message(MessageUtil::CreateMessageByType(event.type.c_str()));
  if (!message) return;
  MessageUtil::SetAppId(*message, event.appId.c_str());
  MessageUtil::SetAppVersion(*message, event.appVersion.c_str());
  // A data element that does not parse leaves the defaults; routed all the
  // same.
  message->SetData(event.data.c_str());
  std::vector<char> type(message->GetTypeSize());
  message->GetType(type.data());
  if (std::strcmp(type.data(), GetEndPointsMessage::TYPE) == 0) {
    RouteEndPoints(*message);
  } else if (std::strcmp(type.data(), api5::ErrorMessage::TYPE) == 0) {
    ActivateListeners(*m_errorListeners, message.get());
  } else {
    for (const ResponseRoute &route : kResponseRoutes) {
      if (std::strcmp(type.data(), route.type) == 0) {
        const auto *response = dynamic_cast<const ControlResponseMessage *>(message.get());
        if (response) (m_dispatcher->*route.activate)(*response);
        return;
      }
    }
    ActivateListeners(*m_messageListeners, message.get());
  }
}

void MIVOEventListener::RouteEndPoints(const KestroMessage &message) {
  const auto *list = dynamic_cast<const GetEndPointsMessage *>(&message);
  if (!list) return;
  const bool refresh = GetEndPointsMessageAccess::IsRefreshEndPoints(*list);
  // A failure leaves the previous list, whole; Finished then ends the
  // refresh.
  std::vector<EndPoint> endPoints(list->GetResultCount());
  list->GetResult(endPoints.data());
  m_dispatcher->SetEndPoints(list->GetSourceEndPoint(), endPoints.size(), endPoints.data());
  m_dispatcher->SetDispatcherFlags(refresh);
  m_dispatcher->ActivateRefreshEndPointsCallbacks(refresh);
}

void MIVOEventListener::ActivateListeners(const KestroMessageDispatcher::ListenerSet &listeners,
                                          const KestroMessage *message) {
  QKMutexLock lock(m_dispatcher->ListenerMutex());
  ForEachInOrder(listeners, [message](api5::IKestroMessageListener *listener) {
    // One listener's failure keeps no other from the message.
    DropFailures([&] { listener->HandleMessage(message); });
  });
}

}  // namespace impl
}  // namespace kestro
}  // namespace ostrel
