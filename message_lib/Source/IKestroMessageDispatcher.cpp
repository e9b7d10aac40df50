// The dispatcher's four exported entry points: configuration, and the one
// dispatcher of the process with its reference count.
#include "kestro/IKestroMessageDispatcher.h"

#include <cxxabi.h>

#include <cstring>
#include <memory>
#include <stdexcept>

#include "DispatcherStatics.h"
#include "InitLock.h"
#include "KestroMessageDispatcher.h"
#include "RoutingScope.h"
#include "XWServiceManager.h"
#include "base/QKForcedUnwind.h"

namespace ostrel {
namespace kestro {
namespace api5 {

using impl::DispatcherStatics;
using impl::InitLock;
using impl::KestroMessageDispatcher;
using impl::RoutingScope;
using servicemgr::XWServiceManager;

namespace {

bool IsEmpty(const char *text) {
  return !text || text[0] == '\0';
}

// What the broker connection's refusal, or any other failure while the
// dispatcher is made, tells the host.
KestroMessageErrorCode CreationFailure(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (std::runtime_error &e) {
    if (std::strcmp(e.what(), XWServiceManager::kUpdateInProgress) == 0) {
      return MESSAGE_ERROR_BROKER_UPDATING;
    }
    if (std::strcmp(e.what(), XWServiceManager::kBrokerMissing) == 0) {
      return MESSAGE_ERROR_BROKER_NOT_FOUND;
    }
  } catch (...) {
  }
  return MESSAGE_ERROR_FAILED;
}

// The dispatcher, its broker connection and its event listener, registered;
// on any failure, a refused or failed registration included, nothing of
// them is left. Under the configuration lock.
QK_PASSES_FORCED_UNWIND KestroMessageErrorCode CreateDispatcher(DispatcherStatics &statics) {
  std::unique_ptr<KestroMessageDispatcher> dispatcher;
  const auto undo = [&] {
    if (!dispatcher) return;
    dispatcher->Terminate();
    dispatcher.reset();
    statics.dispatcher.store(nullptr);
  };
  KestroMessageErrorCode result = MESSAGE_ERROR_FAILED;
  try {
    dispatcher.reset(new KestroMessageDispatcher);
    // Stored before the receive thread exists.
    statics.dispatcher.store(dispatcher.get());
    result = dispatcher->Init();
    if (result == MESSAGE_ERROR_NONE) {
      dispatcher.release();
      return result;
    }
  } catch (abi::__forced_unwind &) {
    // The calling thread ends meanwhile: nothing of the dispatcher stays.
    undo();
    throw;
  } catch (...) {
    result = CreationFailure(std::current_exception());
  }
  undo();
  return result;
}

// The dispatcher goes, its last reference given back; under the
// configuration lock.
void TearDownDispatcher(DispatcherStatics &statics, KestroMessageDispatcher *dispatcher) {
  if (RoutingScope::Current() == dispatcher) {
    // From a listener on the dispatcher's own receive thread, which still
    // routes through the dispatcher and its event listener: they go when
    // that event is done.
    statics.dispatcher.store(nullptr);
    dispatcher->Retire();
    return;
  }
  {
    // The receive thread is stopped and joined while the lock is held;
    // its listeners give up on the lock instead of waiting for it.
    InitLock::TearDown tearDown(dispatcher);
    dispatcher->Terminate();
  }
  delete dispatcher;
  statics.dispatcher.store(nullptr);
}

}  // namespace

IKestroMessageDispatcher::~IKestroMessageDispatcher() = default;

QK_PASSES_FORCED_UNWIND KestroMessageErrorCode
IKestroMessageDispatcher::SetConfig(const char *appId, const char *appVersion) {
  if (IsEmpty(appId) || IsEmpty(appVersion)) return MESSAGE_ERROR_INVALID_ARGUMENT;
  try {
    InitLock lock;
    if (!lock.Held()) return MESSAGE_ERROR_FAILED;
    DispatcherStatics &statics = DispatcherStatics::Get();
    if (statics.configured) return MESSAGE_ERROR_ALREADY_CONFIGURED;
    statics.appId = appId;
    statics.appVersion = appVersion;
    statics.configured = true;
    return MESSAGE_ERROR_NONE;
  } catch (abi::__forced_unwind &) {
    throw;
  } catch (...) {
    return MESSAGE_ERROR_FAILED;
  }
}

QK_PASSES_FORCED_UNWIND KestroMessageErrorCode
IKestroMessageDispatcher::GetConfig(char **appId, char **appVersion) {
  try {
    InitLock lock;
    if (!lock.Held()) return MESSAGE_ERROR_FAILED;
    DispatcherStatics &statics = DispatcherStatics::Get();
    // The stored texts themselves: they never change once configured and
    // are never destroyed.
    if (appId) *appId = statics.configured ? &statics.appId[0] : nullptr;
    if (appVersion) *appVersion = statics.configured ? &statics.appVersion[0] : nullptr;
    return statics.configured ? MESSAGE_ERROR_NONE : MESSAGE_ERROR_NOT_CONFIGURED;
  } catch (abi::__forced_unwind &) {
    throw;
  } catch (...) {
    return MESSAGE_ERROR_FAILED;
  }
}

QK_PASSES_FORCED_UNWIND KestroMessageErrorCode IKestroMessageDispatcher::GetInstance(
    IKestroMessageDispatcher **dispatcher) {
  if (!dispatcher) return MESSAGE_ERROR_INVALID_ARGUMENT;
  *dispatcher = nullptr;
  // A failure to take the lock reaches the caller.
  InitLock lock;
  if (!lock.Held()) return MESSAGE_ERROR_FAILED;
  DispatcherStatics &statics = DispatcherStatics::Get();
  if (!statics.configured) return MESSAGE_ERROR_NOT_CONFIGURED;
  KestroMessageDispatcher *existing = statics.dispatcher.load();
  if (existing && statics.dispatcherRefCount <= 0) {
    // A last release cut short (its thread ended while it waited for the
    // receive thread) left it with its connection terminated: its tear-down
    // is completed, and a new one made.
    try {
      TearDownDispatcher(statics, existing);
    } catch (abi::__forced_unwind &) {
      throw;
    } catch (...) {
      return MESSAGE_ERROR_FAILED;
    }
  }
  if (!statics.dispatcher.load()) {
    const KestroMessageErrorCode result = CreateDispatcher(statics);
    if (result != MESSAGE_ERROR_NONE) return result;
  }
  ++statics.dispatcherRefCount;
  *dispatcher = statics.dispatcher.load();
  return MESSAGE_ERROR_NONE;
}

QK_PASSES_FORCED_UNWIND void IKestroMessageDispatcher::ReleaseInstance() {
  try {
    InitLock lock;
    if (!lock.Held()) return;
    DispatcherStatics &statics = DispatcherStatics::Get();
    if (statics.dispatcherRefCount-- > 1) return;
    statics.dispatcherRefCount = 0;
    if (KestroMessageDispatcher *dispatcher = statics.dispatcher.load()) {
      TearDownDispatcher(statics, dispatcher);
    }
  } catch (abi::__forced_unwind &) {
    // The calling thread ends (a cancel while it waits for the receive
    // thread). The dispatcher stays with the count at 0, so the next release
    // or GetInstance tears it down.
    throw;
  } catch (...) {
    // Reports nothing.
  }
}

}  // namespace api5
}  // namespace kestro
}  // namespace ostrel
