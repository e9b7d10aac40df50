#include "MIVOEventListener.h"

#include <cstring>
#include <memory>
#include <vector>

#include "DispatcherStatics.h"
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

void MIVOEventListener::Finished(const servicemgr::EventData &event) {
  KestroMessageDispatcher *dispatcher = m_dispatcher;
  {
    RoutingScope routing(dispatcher);
    try {
      Route(event);
    } catch (...) {
      // Ends the routing of this event only.
    }
  }
  // A listener gave the last reference back from this thread: nothing uses
  // the dispatcher or this listener any more (the receive loop delivers no
  // further event once its connection is gone).
  if (dispatcher->IsRetired()) {
    dispatcher->Terminate();  // deletes this listener
    delete dispatcher;
  }
}

void MIVOEventListener::StartingOver() {
  m_dispatcher->EndPendingRefresh();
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
  std::vector<EndPoint> endPoints(list->GetResultCount());
  list->GetResult(endPoints.data());
  m_dispatcher->SetEndPoints(list->GetSourceEndPoint(), endPoints.size(), endPoints.data());
  const bool refresh = GetEndPointsMessageAccess::IsRefreshEndPoints(*list);
  m_dispatcher->SetDispatcherFlags(refresh);
  m_dispatcher->ActivateRefreshEndPointsCallbacks(refresh);
}

void MIVOEventListener::ActivateListeners(const KestroMessageDispatcher::ListenerSet &listeners,
                                          const KestroMessage *message) {
  QKMutexLock lock(DispatcherStatics::Get().listenerMutex);
  ForEachInOrder(listeners, [message](api5::IKestroMessageListener *listener) {
    try {
      listener->HandleMessage(message);
    } catch (...) {
      // One listener's failure keeps no other from the message.
    }
  });
}

}  // namespace impl
}  // namespace kestro
}  // namespace ostrel
