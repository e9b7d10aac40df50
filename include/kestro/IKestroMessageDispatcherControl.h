#ifndef KESTRO_IKESTROMESSAGEDISPATCHERCONTROL_H
#define KESTRO_IKESTROMESSAGEDISPATCHERCONTROL_H

#include <cstdint>

#include "kestro/DispatcherCallbacks.h"
#include "kestro/KestroExport.h"
#include "kestro/KestroMessageErrorCode.h"

namespace ostrel {
namespace kestro {
namespace api5 {

// The dispatcher's requests to the broker itself; the object that
// IKestroMessageDispatcher::GetInstance hands out implements it too (reach
// it with dynamic_cast). A request returns once the broker has taken it (the
// codes of Send; 3 for a null target specifier); its answer comes later to
// every callback of its kind, with the sequence id the host chose, usually
// one from GenerateSequenceId.
//
// The callback operations register a (callback, context) pair at most once
// and ignore a null callback; unlike the rest of the dispatcher they let a
// failure to lock or to allocate out as an exception, as do the requests
// and GenerateSequenceId.
class KESTRO_EXPORT IKestroMessageDispatcherControl {
 protected:
  // Only IKestroMessageDispatcher::ReleaseInstance frees the dispatcher.
  virtual ~IKestroMessageDispatcherControl();

 public:
  virtual void AddGetSpecifiersCallback(GetSpecifiersCallback callback, void *context) = 0;
  virtual void RemoveGetSpecifiersCallback(GetSpecifiersCallback callback, void *context) = 0;
  virtual void AddLaunchAppCallback(LaunchAppCallback callback, void *context) = 0;
  virtual void RemoveLaunchAppCallback(LaunchAppCallback callback, void *context) = 0;
  virtual void AddIsAppInstalledCallback(IsAppInstalledCallback callback, void *context) = 0;
  virtual void RemoveIsAppInstalledCallback(IsAppInstalledCallback callback, void *context) = 0;
  virtual void AddIsAppRunningCallback(IsAppRunningCallback callback, void *context) = 0;
  virtual void RemoveIsAppRunningCallback(IsAppRunningCallback callback, void *context) = 0;
  virtual void AddGetAppPathCallback(GetAppPathCallback callback, void *context) = 0;
  virtual void RemoveGetAppPathCallback(GetAppPathCallback callback, void *context) = 0;
  virtual void AddGetProcessIdCallback(GetProcessIdCallback callback, void *context) = 0;
  virtual void RemoveGetProcessIdCallback(GetProcessIdCallback callback, void *context) = 0;

  // 1, 2, 3 ... for the whole process, across dispatchers; never 0.
  virtual uint64_t GenerateSequenceId() = 0;
  // The target specifiers of the installed applications.
  virtual KestroMessageErrorCode GetSpecifiers(uint64_t sequenceId) = 0;
  // Launches the application, taking the focus or not; a null command line
  // is sent as an empty one.
  virtual KestroMessageErrorCode LaunchApp(uint64_t sequenceId, const char *targetSpecifier,
                                           bool focus, const char *cmdLine) = 0;
  virtual KestroMessageErrorCode IsAppInstalled(uint64_t sequenceId,
                                                const char *targetSpecifier) = 0;
  virtual KestroMessageErrorCode IsAppRunning(uint64_t sequenceId, const char *targetSpecifier) = 0;
  virtual KestroMessageErrorCode GetAppPath(uint64_t sequenceId, const char *targetSpecifier) = 0;
  virtual KestroMessageErrorCode GetProcessId(uint64_t sequenceId, const char *targetSpecifier) = 0;
};

}  // namespace api5
}  // namespace kestro
}  // namespace ostrel

#endif  // KESTRO_IKESTROMESSAGEDISPATCHERCONTROL_H
