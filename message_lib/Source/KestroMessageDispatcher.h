#ifndef KESTRO_KESTROMESSAGEDISPATCHER_H
#define KESTRO_KESTROMESSAGEDISPATCHER_H

#include <atomic>
#include <cstdint>
#include <set>
#include <string>

#include "CallbackSet.h"
#include "kestro/EndPoint.h"
#include "kestro/IKestroMessageDispatcher.h"
#include "kestro/IKestroMessageDispatcherControl.h"
#include "thread/QKMutex.h"

namespace ostrel {
namespace kestro {
namespace servicemgr {
class IXWServiceManager;
}  // namespace servicemgr

namespace impl {

class ControlResponseMessage;
class MIVOEventListener;

// The one dispatcher of the process (IKestroMessageDispatcher::GetInstance):
// the host's listeners and callbacks, the endpoint cache with the host's own
// endpoint, the ready and refresh-pending flags, sending, and the broker
// connection and event listener it owns.
//
// The sets are guarded by the dispatcher's own listener lock, held while
// listeners and callbacks run; the cache by DispatcherStatics::endPointMutex;
// sends hold sendMutex for their whole exchange. The listener lock is the
// dispatcher's and not the process's: after a listener gave back the last
// reference and obtained a new dispatcher, the two dispatchers' receive
// threads route side by side, and either may tear the other down.
class KestroMessageDispatcher : public api5::IKestroMessageDispatcher,
                                public api5::IKestroMessageDispatcherControl {
 public:
  using ListenerSet = std::set<api5::IKestroMessageListener *>;

  // Empty sets and cache, own endpoint "INVALID", both flags false, no
  // broker connection and no event listener.
  KestroMessageDispatcher();
  // Frees the cache. The broker connection and the event listener must be
  // gone (Terminate).
  ~KestroMessageDispatcher() override;
  KestroMessageDispatcher(const KestroMessageDispatcher &) = delete;
  KestroMessageDispatcher &operator=(const KestroMessageDispatcher &) = delete;

  // IKestroMessageDispatcher.
  KestroMessageErrorCode Send(const api5::KestroMessage &message) override;
  void AddMessageListener(api5::IKestroMessageListener *listener) override;
  void RemoveMessageListener(api5::IKestroMessageListener *listener) override;
  void AddErrorListener(api5::IKestroMessageListener *listener) override;
  void RemoveErrorListener(api5::IKestroMessageListener *listener) override;
  void AddRefreshEndPointsCallback(api5::RefreshEndPointsCallback callback,
                                   void *context) override;
  void RemoveRefreshEndPointsCallback(api5::RefreshEndPointsCallback callback,
                                      void *context) override;
  void RefreshEndPoints() override;
  bool IsRefreshPending() const override;
  api5::EndPoint GetSelfEndPoint() const override;
  bool IsDispatcherReady() override;
  KestroMessageErrorCode GetEndPoints(api5::EndPoint **endPoints, uint64_t *count) const override;
  void FreeEndPoints(const api5::EndPoint *endPoints) const override;

  // IKestroMessageDispatcherControl.
  void AddGetSpecifiersCallback(api5::GetSpecifiersCallback callback, void *context) override;
  void RemoveGetSpecifiersCallback(api5::GetSpecifiersCallback callback, void *context) override;
  void AddLaunchAppCallback(api5::LaunchAppCallback callback, void *context) override;
  void RemoveLaunchAppCallback(api5::LaunchAppCallback callback, void *context) override;
  void AddIsAppInstalledCallback(api5::IsAppInstalledCallback callback, void *context) override;
  void RemoveIsAppInstalledCallback(api5::IsAppInstalledCallback callback,
                                    void *context) override;
  void AddIsAppRunningCallback(api5::IsAppRunningCallback callback, void *context) override;
  void RemoveIsAppRunningCallback(api5::IsAppRunningCallback callback, void *context) override;
  void AddGetAppPathCallback(api5::GetAppPathCallback callback, void *context) override;
  void RemoveGetAppPathCallback(api5::GetAppPathCallback callback, void *context) override;
  void AddGetProcessIdCallback(api5::GetProcessIdCallback callback, void *context) override;
  void RemoveGetProcessIdCallback(api5::GetProcessIdCallback callback, void *context) override;
  uint64_t GenerateSequenceId() override;
  KestroMessageErrorCode GetSpecifiers(uint64_t sequenceId) override;
  KestroMessageErrorCode LaunchApp(uint64_t sequenceId, const char *targetSpecifier, bool focus,
                                   const char *cmdLine) override;
  KestroMessageErrorCode IsAppInstalled(uint64_t sequenceId, const char *targetSpecifier) override;
  KestroMessageErrorCode IsAppRunning(uint64_t sequenceId, const char *targetSpecifier) override;
  KestroMessageErrorCode GetAppPath(uint64_t sequenceId, const char *targetSpecifier) override;
  KestroMessageErrorCode GetProcessId(uint64_t sequenceId, const char *targetSpecifier) override;

  // Start-up and tear-down (IKestroMessageDispatcher::GetInstance and
  // ReleaseInstance). Init obtains the broker connection (whose refusals
  // throw) and, without an event listener yet, sets one up; the result is
  // the registration's. SetUpMIVOListener makes the event listener and
  // registers it with the connection the dispatcher has (none: 7).
  KestroMessageErrorCode Init();
  KestroMessageErrorCode SetUpMIVOListener();
  // Terminates and deletes the broker connection (which stops and joins the
  // receive thread, unless called on it), then deletes the event listener.
  // When the thread ends the call early (a cancel while it waits for the
  // receive thread), what is left stays for the next call, which completes
  // it.
  void Terminate();
  // The last release came from a listener on this dispatcher's own receive
  // thread: the broker connection goes now (its loop delivers nothing
  // more), the dispatcher and its event listener once the event being
  // routed is done (MIVOEventListener).
  void Retire();
  bool IsRetired() const { return m_retired; }

  // Guards the listener and callback sets (recursive).
  qkfoundation::thread::QKMutex &ListenerMutex() const { return m_listenerMutex; }

  // The receive path (MIVOEventListener), on the receive thread.
  const ListenerSet &MessageListeners() const { return m_messageListeners; }
  const ListenerSet &ErrorListeners() const { return m_errorListeners; }
  // Replaces the own endpoint and the cache, both or neither: when the
  // copies cannot be made, the failure reaches the caller and the previous
  // endpoint and cache stay.
  void SetEndPoints(const api5::EndPoint &self, uint64_t count, const api5::EndPoint *endPoints);
  // Sets the ready flag; an answer to a refresh also ends the pending
  // refresh.
  void SetDispatcherFlags(bool refresh);
  // The pending refresh is over: its answer came (stored or not), or the
  // receive loop starts over after a failed pass and no one will answer it.
  // A new refresh may be sent.
  void EndRefresh() { m_refreshPending.store(false); }
  // For an answer to a refresh, every refresh callback; a callback's
  // exception is dropped and the next one called.
  void ActivateRefreshEndPointsCallbacks(bool refresh);
  // Every callback of the response's kind, in order; a callback's exception
  // ends the pass and reaches the caller.
  void ActivateGetSpecifiersCallback(const ControlResponseMessage &response);
  void ActivateLaunchAppCallback(const ControlResponseMessage &response);
  void ActivateIsAppInstalledCallback(const ControlResponseMessage &response);
  void ActivateIsAppRunningCallback(const ControlResponseMessage &response);
  void ActivateGetAppPathCallback(const ControlResponseMessage &response);
  void ActivateGetProcessIdCallback(const ControlResponseMessage &response);

 private:
  void AddListener(api5::IKestroMessageListener *listener, ListenerSet &set);
  void RemoveListener(api5::IKestroMessageListener *listener, ListenerSet &set);
  void ReleaseBrokerConnection();

  mutable qkfoundation::thread::QKMutex m_listenerMutex;
  servicemgr::IXWServiceManager *m_serviceManager;
  MIVOEventListener *m_eventListener;
  ListenerSet m_messageListeners;
  ListenerSet m_errorListeners;
  CallbackSet<api5::RefreshEndPointsCallback> m_refreshEndPointsCallbacks;
  std::string m_eventChannel;
  api5::EndPoint *m_endPoints;
  uint64_t m_endPointCount;
  api5::EndPoint m_selfEndPoint;
  // Read and written without a lock, from host threads and the receive
  // thread.
  std::atomic<bool> m_refreshPending;
  std::atomic<bool> m_ready;
  CallbackSet<api5::GetSpecifiersCallback> m_getSpecifiersCallbacks;
  CallbackSet<api5::LaunchAppCallback> m_launchAppCallbacks;
  CallbackSet<api5::IsAppInstalledCallback> m_isAppInstalledCallbacks;
  CallbackSet<api5::IsAppRunningCallback> m_isAppRunningCallbacks;
  CallbackSet<api5::GetAppPathCallback> m_getAppPathCallbacks;
  CallbackSet<api5::GetProcessIdCallback> m_getProcessIdCallbacks;
  // Set and read on the receive thread only.
  bool m_retired;
};

}  // namespace impl
}  // namespace kestro
}  // namespace ostrel

#endif  // KESTRO_KESTROMESSAGEDISPATCHER_H
