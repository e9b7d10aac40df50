// KestroMessageDispatcher: what leaves for the broker (sends, the endpoint
// refresh, sequence ids and the control requests).
#include <cxxabi.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "DispatcherStatics.h"
#include "EventData.h"
#include "IXWServiceManager.h"
#include "KestroMessageDispatcher.h"
#include "Messages/GetAppPathMessage.h"
#include "Messages/GetProcessIdMessage.h"
#include "Messages/GetSpecifiersMessage.h"
#include "Messages/IsAppInstalledMessage.h"
#include "Messages/IsAppRunningMessage.h"
#include "Messages/LaunchAppMessage.h"
#include "__posix__/PThread.h"
#include "base/QKForcedUnwind.h"
#include "kestro/GetEndPointsMessage.h"
#include "kestro/KestroMessage.h"
#include "thread/QKMutexLock.h"

namespace ostrel {
namespace kestro {
namespace impl {

using api5::KestroMessage;
using qkfoundation::posix::PThread;
using qkfoundation::thread::QKMutexLock;

namespace {

// A text that the message reports by size and copies: read into a zeroed
// buffer one byte longer than reported, so that a size of 0 or a copy without
// its NUL still ends inside the buffer.
template <class Copy>
std::string TextOf(unsigned long size, Copy copy) {
  std::string text(size + 1, '\0');
  copy(&text[0]);
  text.resize(std::strlen(text.c_str()));
  return text;
}

bool ClearsReady(KestroMessageErrorCode result) {
  return result == MESSAGE_ERROR_BROKER_UPDATING || result == KestroMessageErrorCode(5) ||
         result == MESSAGE_ERROR_BROKER_NOT_FOUND;
}

// The system mutex of the send lock alone, without its lock depth.
class SendMutexHold {
 public:
  SendMutexHold() { PThread::mutex_lock(Mutex()); }
  ~SendMutexHold() { PThread::mutex_unlock(Mutex()); }
  SendMutexHold(const SendMutexHold &) = delete;
  SendMutexHold &operator=(const SendMutexHold &) = delete;

 private:
  static pthread_mutex_t *Mutex() { return DispatcherStatics::Get().sendMutex.Handle(); }
};

// The control requests about one application: refused without a target
// specifier; an empty one is sent.
template <class Request>
KestroMessageErrorCode SendTargeted(KestroMessageDispatcher &dispatcher, uint64_t sequenceId,
                                    const char *targetSpecifier) {
  if (!targetSpecifier) return MESSAGE_ERROR_INVALID_ARGUMENT;
  Request request;
  request.SetSequenceId(sequenceId);
  request.SetTargetSpecifier(targetSpecifier);
  return dispatcher.Send(request);
}

}  // namespace

QK_PASSES_FORCED_UNWIND KestroMessageErrorCode
KestroMessageDispatcher::Send(const KestroMessage &message) {
  try {
    if (!m_serviceManager) return MESSAGE_ERROR_FAILED;
    const DispatcherStatics &statics = DispatcherStatics::Get();
    // The configured application, not the message's own; the data element
    // alone, never the whole envelope.
    servicemgr::EventData event;
    event.type = TextOf(message.GetTypeSize(), [&](char *out) { message.GetType(out); });
    event.appId = statics.appId;
    event.appVersion = statics.appVersion;
    event.scope = message.GetScope();
    event.data = TextOf(message.GetDataSize(), [&](char *out) { message.GetData(out); });
    event.libVersion = servicemgr::kLibVersion;
    KestroMessageErrorCode result;
    {
      // Held for the whole exchange: sends of all threads go one at a time.
      QKMutexLock lock(DispatcherStatics::Get().sendMutex);
      result = m_serviceManager->DispatchEvent(m_eventChannel, event);
    }
    if (ClearsReady(result)) m_ready.store(false);
    return result;
  } catch (abi::__forced_unwind &) {
    // The calling thread ends (exits or is cancelled) and takes it along.
    throw;
  } catch (...) {
    return MESSAGE_ERROR_FAILED;
  }
}

QK_PASSES_FORCED_UNWIND void KestroMessageDispatcher::RefreshEndPoints() {
  if (IsRefreshPending()) return;
  // Of two threads that get here at once, one sends.
  if (m_refreshPending.exchange(true)) return;
  try {
    GetEndPointsMessage request;
    request.SetRefreshEndPoints();
    if (Send(request) == MESSAGE_ERROR_NONE) return;
  } catch (abi::__forced_unwind &) {
    // Whether it went out is unknown; a later refresh may be sent.
    m_refreshPending.store(false);
    throw;
  } catch (...) {
  }
  // Nothing went out, so no answer will end the wait.
  m_refreshPending.store(false);
}

uint64_t KestroMessageDispatcher::GenerateSequenceId() {
  SendMutexHold hold;
  uint64_t &last = DispatcherStatics::Get().sequenceId;
  // 0 is never handed out.
  last = last == std::numeric_limits<uint64_t>::max() ? 1 : last + 1;
  return last;
}

KestroMessageErrorCode KestroMessageDispatcher::GetSpecifiers(uint64_t sequenceId) {
  GetSpecifiersMessage request;
  request.SetSequenceId(sequenceId);
  return Send(request);
}

KestroMessageErrorCode KestroMessageDispatcher::LaunchApp(uint64_t sequenceId,
                                                          const char *targetSpecifier, bool focus,
                                                          const char *cmdLine) {
  if (!targetSpecifier) return MESSAGE_ERROR_INVALID_ARGUMENT;
  LaunchAppMessage request;
  request.SetSequenceId(sequenceId);
  request.SetTargetSpecifier(targetSpecifier);
  request.SetFocus(focus);
  request.SetCmdLine(cmdLine ? cmdLine : "");
  return Send(request);
}

KestroMessageErrorCode KestroMessageDispatcher::IsAppInstalled(uint64_t sequenceId,
                                                               const char *targetSpecifier) {
  return SendTargeted<IsAppInstalledMessage>(*this, sequenceId, targetSpecifier);
}

KestroMessageErrorCode KestroMessageDispatcher::IsAppRunning(uint64_t sequenceId,
                                                             const char *targetSpecifier) {
  return SendTargeted<IsAppRunningMessage>(*this, sequenceId, targetSpecifier);
}

KestroMessageErrorCode KestroMessageDispatcher::GetAppPath(uint64_t sequenceId,
                                                           const char *targetSpecifier) {
  return SendTargeted<GetAppPathMessage>(*this, sequenceId, targetSpecifier);
}

KestroMessageErrorCode KestroMessageDispatcher::GetProcessId(uint64_t sequenceId,
                                                             const char *targetSpecifier) {
  return SendTargeted<GetProcessIdMessage>(*this, sequenceId, targetSpecifier);
}

}  // namespace impl
}  // namespace kestro
}  // namespace ostrel
