/*
 * Keeps the host's listeners and callbacks, caches the endpoints, and ties both to the broker
 * connection. Init takes the connection and registers an event listener, whose receive thread then
 * brings the broker's events. The Activate methods unpack a control response and pass it to the
 * registered callbacks. Listener and callback sets are guarded by m_listenerMutex, the own
 * endpoint and the endpoint cache by the process-wide endPointMutex; the two flags are atomics
 * read without a lock. Terminate, or Retire on the receive thread itself, must come before the
 * object is deleted.
 */
#include "KestroMessageDispatcher.h"

#include <cxxabi.h>

#include <memory>
#include <string>
#include <vector>

#include "ControlResponseReading.h"
#include "DispatcherStatics.h"
#include "DropFailures.h"
#include "IXWServiceManager.h"
#include "MIVOEventListener.h"
#include "Messages/ControlResponseMessage.h"
#include "Messages/KestroMessageCommon.h"
#include "duskwell/BrokerSettings.h"
#include "thread/QKMutexLock.h"

namespace ostrel {
namespace kestro {
namespace impl {

using api5::EndPoint;
using api5::IKestroMessageListener;
using qkfoundation::duskwell::BrokerSettings;
using qkfoundation::thread::QKMutex;
using qkfoundation::thread::QKMutexLock;

namespace {

DispatcherStatics &Statics() {
  return DispatcherStatics::Get();
}

// The control-response callbacks: a failure to lock or to allocate reaches
// the caller, with the lock released.
template <class Callback>
void AddCallback(QKMutex &mutex, CallbackSet<Callback> &set, Callback callback, void *context) {
  if (!callback) return;
  QKMutexLock lock(mutex);
  // An entry is the pair of function and context, so one function registered with two contexts is
  // called twice, once with each.
  set.emplace(callback, context);
}

// Both the function and the context must match those given at registration. On another thread the
// removal waits for a running CallEach pass, so once it returns that pass no longer uses the
// context. Inside a callback the recursive mutex lets it through at once, with the pass still
// under way.
template <class Callback>
void RemoveCallback(QKMutex &mutex, CallbackSet<Callback> &set, Callback callback, void *context) {
  if (!callback) return;
  QKMutexLock lock(mutex);
  set.erase(std::make_pair(callback, context));
}

// Calls every callback of the set with its context and `arguments`; the
// first exception ends the pass.
template <class Callback, class... Arguments>
void CallEach(QKMutex &mutex, const CallbackSet<Callback> &set, Arguments... arguments) {
  // The lock stays held while host code runs: a slow callback holds up every other thread that
  // adds or removes one.
  QKMutexLock lock(mutex);
  ForEachInOrder(set, [&](const std::pair<Callback, void *> &entry) {
    entry.first(entry.second, arguments...);
  });
}

}  // namespace

// The listener mutex is recursive because callbacks run with it held and may themselves add or
// remove entries on the same thread; a plain mutex would deadlock there. The broker is left to
// Init, so that the caller can store the dispatcher before the receive thread exists.
KestroMessageDispatcher::KestroMessageDispatcher()
    : m_listenerMutex(QKMutex::kRecursive),
      m_serviceManager(nullptr),
      m_eventListener(nullptr),
      m_eventChannel(BrokerSettings::kEventChannel),
      m_endPoints(nullptr),
      m_endPointCount(0),
      m_refreshPending(false),
      m_ready(false),
      m_retired(false) {}

// Frees the endpoint cache only. The connection and the event listener are not touched here, so
// they must already have been dealt with through Terminate or Retire.
KestroMessageDispatcher::~KestroMessageDispatcher() {
  delete[] m_endPoints;
}

// The set keeps the bare pointer and the dispatcher never deletes it, so the host must remove a
// listener before destroying it. Message and error listeners are separate sets: a listener added
// to both has to be removed from both.
void KestroMessageDispatcher::AddListener(IKestroMessageListener *listener, ListenerSet &set) {
  if (!listener) return;
  // A failure is reported to nobody: registration returns nothing.
  DropFailures([&] {
    QKMutexLock lock(m_listenerMutex);
    set.insert(listener);
  });
}

void KestroMessageDispatcher::RemoveListener(IKestroMessageListener *listener, ListenerSet &set) {
  if (!listener) return;
  DropFailures([&] {
    QKMutexLock lock(m_listenerMutex);
    set.erase(listener);
  });
}

void KestroMessageDispatcher::AddMessageListener(IKestroMessageListener *listener) {
  AddListener(listener, m_messageListeners);
}

void KestroMessageDispatcher::RemoveMessageListener(IKestroMessageListener *listener) {
  RemoveListener(listener, m_messageListeners);
}

void KestroMessageDispatcher::AddErrorListener(IKestroMessageListener *listener) {
  AddListener(listener, m_errorListeners);
}

void KestroMessageDispatcher::RemoveErrorListener(IKestroMessageListener *listener) {
  RemoveListener(listener, m_errorListeners);
}

void KestroMessageDispatcher::AddRefreshEndPointsCallback(api5::RefreshEndPointsCallback callback,
                                                          void *context) {
  // A failure is dropped for this callback kind, on adding and on removing alike; for the other
  // six kinds it reaches the host.
  DropFailures(
      [&] { AddCallback(m_listenerMutex, m_refreshEndPointsCallbacks, callback, context); });
}

void KestroMessageDispatcher::RemoveRefreshEndPointsCallback(
    api5::RefreshEndPointsCallback callback, void *context) {
  DropFailures(
      [&] { RemoveCallback(m_listenerMutex, m_refreshEndPointsCallbacks, callback, context); });
}

void KestroMessageDispatcher::AddGetSpecifiersCallback(api5::GetSpecifiersCallback callback,
                                                       void *context) {
  AddCallback(m_listenerMutex, m_getSpecifiersCallbacks, callback, context);
}

void KestroMessageDispatcher::RemoveGetSpecifiersCallback(api5::GetSpecifiersCallback callback,
                                                          void *context) {
  RemoveCallback(m_listenerMutex, m_getSpecifiersCallbacks, callback, context);
}

void KestroMessageDispatcher::AddLaunchAppCallback(api5::LaunchAppCallback callback,
                                                   void *context) {
  AddCallback(m_listenerMutex, m_launchAppCallbacks, callback, context);
}

void KestroMessageDispatcher::RemoveLaunchAppCallback(api5::LaunchAppCallback callback,
                                                      void *context) {
  RemoveCallback(m_listenerMutex, m_launchAppCallbacks, callback, context);
}

void KestroMessageDispatcher::AddIsAppInstalledCallback(api5::IsAppInstalledCallback callback,
                                                        void *context) {
  AddCallback(m_listenerMutex, m_isAppInstalledCallbacks, callback, context);
}

void KestroMessageDispatcher::RemoveIsAppInstalledCallback(api5::IsAppInstalledCallback callback,
                                                           void *context) {
  RemoveCallback(m_listenerMutex, m_isAppInstalledCallbacks, callback, context);
}

void KestroMessageDispatcher::AddIsAppRunningCallback(api5::IsAppRunningCallback callback,
                                                      void *context) {
  AddCallback(m_listenerMutex, m_isAppRunningCallbacks, callback, context);
}

void KestroMessageDispatcher::RemoveIsAppRunningCallback(api5::IsAppRunningCallback callback,
                                                         void *context) {
  RemoveCallback(m_listenerMutex, m_isAppRunningCallbacks, callback, context);
}

void KestroMessageDispatcher::AddGetAppPathCallback(api5::GetAppPathCallback callback,
                                                    void *context) {
  AddCallback(m_listenerMutex, m_getAppPathCallbacks, callback, context);
}

void KestroMessageDispatcher::RemoveGetAppPathCallback(api5::GetAppPathCallback callback,
                                                       void *context) {
  RemoveCallback(m_listenerMutex, m_getAppPathCallbacks, callback, context);
}

void KestroMessageDispatcher::AddGetProcessIdCallback(api5::GetProcessIdCallback callback,
                                                      void *context) {
  AddCallback(m_listenerMutex, m_getProcessIdCallbacks, callback, context);
}

void KestroMessageDispatcher::RemoveGetProcessIdCallback(api5::GetProcessIdCallback callback,
                                                         void *context) {
  RemoveCallback(m_listenerMutex, m_getProcessIdCallbacks, callback, context);
}

bool KestroMessageDispatcher::IsRefreshPending() const {
  return m_refreshPending.load();
}

// Turns true at the first SetDispatcherFlags, not in Init: a dispatcher that has just registered
// with success is not ready yet.
bool KestroMessageDispatcher::IsDispatcherReady() {
  return m_ready.load();
}

QK_PASSES_FORCED_UNWIND EndPoint KestroMessageDispatcher::GetSelfEndPoint() const {
  try {
    QKMutexLock lock(Statics().endPointMutex);
    // The returned copy is complete before the lock is released, so a concurrent SetEndPoints
    // cannot change its texts halfway.
    return m_selfEndPoint;
  } catch (abi::__forced_unwind &) {
    throw;
  } catch (...) {
    return api5::INVALID_ENDPOINT;
  }
}

// On success the caller owns the array and gives it back through FreeEndPoints. With an empty
// cache the result is still MESSAGE_ERROR_NONE, with a null array and a count of 0.
QK_PASSES_FORCED_UNWIND KestroMessageErrorCode
KestroMessageDispatcher::GetEndPoints(EndPoint **endPoints, uint64_t *count) const {
  if (!endPoints || !count) return MESSAGE_ERROR_INVALID_ARGUMENT;
  *endPoints = nullptr;
  *count = 0;
  try {
    QKMutexLock lock(Statics().endPointMutex);
    if (m_endPointCount == 0) return MESSAGE_ERROR_NONE;
    // The lock is held over the whole copy because SetEndPoints deletes the cached array. The
    // outputs are written only after the last step that can throw, so a failure leaves them at
    // null and 0.
    std::unique_ptr<EndPoint[]> copy(new EndPoint[m_endPointCount]);
    KestroMessageCommon::GetEndPoints(copy.get(), m_endPoints, m_endPointCount);
    *count = m_endPointCount;
    *endPoints = copy.release();
    return MESSAGE_ERROR_NONE;
  } catch (abi::__forced_unwind &) {
    throw;
  } catch (...) {
    return MESSAGE_ERROR_FAILED;
  }
}

// The array was made with new[] in this library and must go back to the same library's delete[].
// Null, as handed out for an empty cache, is accepted.
void KestroMessageDispatcher::FreeEndPoints(const EndPoint *endPoints) const {
  delete[] endPoints;
}

void KestroMessageDispatcher::SetEndPoints(const EndPoint &self, uint64_t count,
                                           const EndPoint *endPoints) {
  // Every copy is made before anything is replaced, so that a failure
  // leaves the own endpoint and the cache as they were, both.
  EndPoint selfCopy(self);
  // An empty list gives an empty array, not null; readers look at the count.
  std::unique_ptr<EndPoint[]> replacement(new EndPoint[count]);
  KestroMessageCommon::GetEndPoints(replacement.get(), endPoints, count);
  // Taken only now, so that readers do not wait for the copying. Array and count change under one
  // lock: when 3 endpoints replace 2, a reader gets the old 2 or the new 3, never a mix. The
  // former own endpoint is left in selfCopy and freed after the unlock.
  QKMutexLock lock(Statics().endPointMutex);
  KestroMessageCommon::SwapEndPoints(m_selfEndPoint, selfCopy);
  delete[] m_endPoints;
  m_endPoints = replacement.release();
  m_endPointCount = count;
}

// Any call makes the dispatcher ready, but only one with `refresh` true ends a pending refresh:
// with false, IsRefreshPending keeps its value.
void KestroMessageDispatcher::SetDispatcherFlags(bool refresh) {
  m_ready.store(true);
  if (refresh) m_refreshPending.store(false);
}

void KestroMessageDispatcher::ActivateRefreshEndPointsCallbacks(bool refresh) {
  if (!refresh) return;
  QKMutexLock lock(m_listenerMutex);
  ForEachInOrder(m_refreshEndPointsCallbacks,
                 [](const std::pair<api5::RefreshEndPointsCallback, void *> &entry) {
                   // One callback's failure keeps no other from the list.
                   DropFailures([&] { entry.first(entry.second); });
                 });
}

// The callbacks get pointers into `texts`, which is not changed after they are taken and lives
// until CallEach returns, so a callback must copy what it wants to keep. Two specifiers arrive as
// an array of 2 pointers and the count 2, none as null and 0.
void KestroMessageDispatcher::ActivateGetSpecifiersCallback(
    const ControlResponseMessage &response) {
  const std::vector<std::string> texts = ReadSpecifiers(response.GetReturnMsg());
  std::vector<const char *> specifiers;
  specifiers.reserve(texts.size());
  for (const std::string &text : texts) specifiers.push_back(text.c_str());
  CallEach(m_listenerMutex, m_getSpecifiersCallbacks, response.GetSequenceId(),
           response.GetReturnCode(), specifiers.empty() ? nullptr : specifiers.data(),
           static_cast<uint64_t>(specifiers.size()));
}

// Passes on no text, only the sequence id and the return code.
void KestroMessageDispatcher::ActivateLaunchAppCallback(const ControlResponseMessage &response) {
  CallEach(m_listenerMutex, m_launchAppCallbacks, response.GetSequenceId(),
           response.GetReturnCode());
}

void KestroMessageDispatcher::ActivateIsAppInstalledCallback(
    const ControlResponseMessage &response) {
  // The text is read as a flag before CallEach takes the lock, so every callback gets the same
  // value, and an exception while reading means that none is called.
  CallEach(m_listenerMutex, m_isAppInstalledCallbacks, response.GetSequenceId(),
           response.GetReturnCode(), ReadsAsTrue(response.GetReturnMsg()));
}

void KestroMessageDispatcher::ActivateIsAppRunningCallback(const ControlResponseMessage &response) {
  CallEach(m_listenerMutex, m_isAppRunningCallbacks, response.GetSequenceId(),
           response.GetReturnCode(), ReadsAsTrue(response.GetReturnMsg()));
}

void KestroMessageDispatcher::ActivateGetAppPathCallback(const ControlResponseMessage &response) {
  // The named string keeps the characters alive for the whole pass; the pointer handed to the
  // callbacks is not valid after it.
  const std::string path = response.GetReturnMsg();
  CallEach(m_listenerMutex, m_getAppPathCallbacks, response.GetSequenceId(),
           response.GetReturnCode(), path.c_str());
}

void KestroMessageDispatcher::ActivateGetProcessIdCallback(const ControlResponseMessage &response) {
  CallEach(m_listenerMutex, m_getProcessIdCallbacks, response.GetSequenceId(),
           response.GetReturnCode(), ReadProcessId(response.GetReturnMsg()));
}

// Runs under the configuration lock, from CreateDispatcher. Instance() throws when the broker
// refuses, which the caller turns into an error code. With an event listener already there,
// nothing is registered a second time.
KestroMessageErrorCode KestroMessageDispatcher::Init() {
  m_serviceManager = servicemgr::IXWServiceManager::Instance();
  if (m_eventListener) return MESSAGE_ERROR_NONE;
  return SetUpMIVOListener();
}

KestroMessageErrorCode KestroMessageDispatcher::SetUpMIVOListener() {
  // Stored before registration, so that Terminate frees it even when registration fails. It stays
  // set after such a failure, and another Init would then return without registering: the caller
  // has to run Terminate first, as CreateDispatcher does.
  m_eventListener = new MIVOEventListener(*this);
  if (!m_serviceManager) return MESSAGE_ERROR_FAILED;
  // The configured texts are read without locking here, since the caller already holds the
  // configuration lock.
  DispatcherStatics &statics = Statics();
  return m_serviceManager->RegisterForEvents(m_eventChannel, statics.appId, statics.appVersion,
                                             m_eventListener);
}

void KestroMessageDispatcher::ReleaseBrokerConnection() {
  if (!m_serviceManager) return;
  // Terminated before it is deleted: the wait for the receive thread may
  // end the calling thread (a cancel), which must not happen inside a
  // destructor. The connection then stays, terminating, for the next call.
  m_serviceManager->Terminate();
  // Reached only when Terminate has returned. Clearing the pointer makes a repeated call do
  // nothing, while a Terminate cut short leaves it set, so that the next call can finish the work.
  delete m_serviceManager;
  m_serviceManager = nullptr;
}

// The order matters: the receive thread calls the event listener, so the listener may be deleted
// only after the connection has stopped and joined that thread. A second call finds both pointers
// null and does nothing.
void KestroMessageDispatcher::Terminate() {
  ReleaseBrokerConnection();
  delete m_eventListener;
  m_eventListener = nullptr;
}

// Used in place of Terminate when a listener on the receive thread gives back the last reference.
// The event listener is still in use further up that thread's stack, so it is not deleted here;
// m_retired tells it to free the dispatcher once the event is done.
void KestroMessageDispatcher::Retire() {
  // First: when the thread ends while the connection goes, the event
  // listener still frees the dispatcher on the way out.
  m_retired = true;
  ReleaseBrokerConnection();
}

}  // namespace impl
}  // namespace kestro
}  // namespace ostrel
