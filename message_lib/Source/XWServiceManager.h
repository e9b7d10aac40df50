#ifndef KESTRO_XWSERVICEMANAGER_H
#define KESTRO_XWSERVICEMANAGER_H

#include <atomic>

#include "IXWServiceManager.h"
#include "base/QKRef.h"

namespace qkfoundation {
namespace data {
class IQKString;
}  // namespace data
}  // namespace qkfoundation

namespace ostrel {
namespace kestro {
namespace servicemgr {

class TerminationFlag;

// The process-wide broker connection (IXWServiceManager::Instance). A plain
// heap object: the dispatcher makes it through Instance and deletes it.
class XWServiceManager : public IXWServiceManager {
 public:
  // The construction's refusals, as standard runtime errors.
  static constexpr const char *kUpdateInProgress = "OstrelIPCBroker update in progress";
  static constexpr const char *kBrokerMissing = "OstrelIPCBroker file not exist";
  // Most pooled connections to the broker.
  static constexpr int kMaxConnections = 5;
  // The environment variable whose value, when set, is the broker's one
  // launch argument; else kLaunchedByPrefix and the host's executable.
  static constexpr const char *kLaunchParamVariable = "ostrel-xwi.launchparam";
  static constexpr const char *kLaunchedByPrefix = "-launchedbykestro ";

  // Refuses with kUpdateInProgress while an update runs, with
  // kBrokerMissing when the broker's executable cannot be found; other
  // failures of the checks pass unchanged. The first construction that
  // passes makes the process's session id.
  XWServiceManager();
  // Terminates, then clears the process-wide pointer.
  ~XWServiceManager() override;
  XWServiceManager(const XWServiceManager &) = delete;
  XWServiceManager &operator=(const XWServiceManager &) = delete;

  KestroMessageErrorCode RegisterForEvents(const std::string &serviceId, const std::string &appId,
                                           const std::string &appVersion,
                                           IEventDataListener *listener) override;
  KestroMessageErrorCode DispatchEvent(const std::string &serviceId, EventData &event) override;
  void Terminate() override;
  qkfoundation::ncomm::INCService *GetCtrlService(bool force,
                                                  qkfoundation::qk_time_interval_t launchTimeout) override;
  bool IsTerminating() override;
  void SetRegisterForEventsThread(qkfoundation::thread::IQKThread *thread) override;

  // The callback of the receive loop: hands the event to the listener that
  // `userData` is.
  static void EventDataCallback(void *userData, const EventData &event);
  // The receive loop's word that it starts over after a failed pass: tells
  // the listener that `userData` is.
  static void StartingOverCallback(void *userData);
  // "<process id>.<Unix time in seconds>" of the first connection made in
  // the process, kept for the rest of it (borrowed); null before.
  static qkfoundation::data::IQKString *SessionId();

 private:
  friend class IXWServiceManager;
  static std::atomic<XWServiceManager *> s_Instance;

  // QKIllegalState once termination began.
  void CheckNotTerminating();

  qkfoundation::base::QKRef<qkfoundation::ncomm::INCService> m_service;
  qkfoundation::base::QKRef<TerminationFlag> m_terminating;
  qkfoundation::base::QKRef<qkfoundation::thread::IQKThread> m_receiveThread;
};

}  // namespace servicemgr
}  // namespace kestro
}  // namespace ostrel

#endif  // KESTRO_XWSERVICEMANAGER_H
