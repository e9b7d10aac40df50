#ifndef KESTRO_IKESTROMESSAGEDISPATCHER_H
#define KESTRO_IKESTROMESSAGEDISPATCHER_H

#include <cstdint>

#include "kestro/DispatcherCallbacks.h"
#include "kestro/EndPoint.h"
#include "kestro/KestroExport.h"
#include "kestro/KestroMessageErrorCode.h"

namespace ostrel {
namespace kestro {
namespace api5 {

class IKestroMessageListener;
class KestroMessage;

// The host's way onto the bus: the one dispatcher of the process. A host
// configures the library once (SetConfig), obtains the dispatcher
// (GetInstance), sends and registers through it, and gives every reference
// back (ReleaseInstance); the last release stops the receive thread and
// frees the dispatcher with its listeners, callbacks and endpoint list.
//
// Listeners and callbacks run on the library's receive thread, one event at a
// time, under a lock that registration from other threads waits for; from
// there they may call the dispatcher again (send, register, query, release).
// The same object also implements IKestroMessageDispatcherControl.
class KESTRO_EXPORT IKestroMessageDispatcher {
 protected:
  // Only ReleaseInstance frees the dispatcher. (The destructor comes first
  // in the virtual table.)
  virtual ~IKestroMessageDispatcher();

 public:
  // Sends the message with the configured application id and version (not
  // the message's own); waits until the broker has taken it. 0 means only
  // that the broker took it; 4 (broker update), 6 (broker missing) and 7
  // (any other failure).
  virtual KestroMessageErrorCode Send(const KestroMessage &message) = 0;

  // Listeners of suite messages and of error messages. Registering one
  // twice has no effect; a null listener is ignored. Listeners are called in
  // the order of their addresses.
  virtual void AddMessageListener(IKestroMessageListener *listener) = 0;
  virtual void RemoveMessageListener(IKestroMessageListener *listener) = 0;
  virtual void AddErrorListener(IKestroMessageListener *listener) = 0;
  virtual void RemoveErrorListener(IKestroMessageListener *listener) = 0;

  // Called after an endpoint list that answers RefreshEndPoints has
  // replaced the endpoint list. A (callback, context) pair is registered at
  // most once; a null callback is ignored.
  virtual void AddRefreshEndPointsCallback(RefreshEndPointsCallback callback, void *context) = 0;
  virtual void RemoveRefreshEndPointsCallback(RefreshEndPointsCallback callback,
                                              void *context) = 0;
  // Asks the broker for the endpoint list, unless an answer is still
  // pending.
  virtual void RefreshEndPoints() = 0;
  virtual bool IsRefreshPending() const = 0;

  // The host's own endpoint as the last endpoint list named it; all three
  // texts "INVALID" before the first list.
  virtual EndPoint GetSelfEndPoint() const = 0;
  // True once an endpoint list has arrived, until a send fails with 4, 5
  // or 6.
  virtual bool IsDispatcherReady() = 0;
  // A copy of the endpoint list: an array that the host gives back with
  // FreeEndPoints, or null with count 0 when the list is empty. 3 for a
  // null argument, 7 on failure (null and 0).
  virtual KestroMessageErrorCode GetEndPoints(EndPoint **endPoints, uint64_t *count) const = 0;
  virtual void FreeEndPoints(const EndPoint *endPoints) const = 0;

  // Stores the host's application id and version for the whole process:
  // 0; 1 when configured already (the first texts stay); 3 for a null or
  // empty text; 7 on failure.
  static KestroMessageErrorCode SetConfig(const char *appId, const char *appVersion);
  // Points either non-null argument at the stored text (the library's own,
  // valid until the library is unloaded; neither freed nor changed by the
  // host), or at null before SetConfig: 0, 2 when not configured, 7 on
  // failure.
  static KestroMessageErrorCode GetConfig(char **appId, char **appVersion);
  // The dispatcher, made with the broker connection on first use; counts a
  // reference. 0; 2 before SetConfig; 3 for a null argument; 4 while the
  // broker is being updated; 6 when the broker cannot be found; 7 on any
  // other failure. The dispatcher stays null on failure.
  static KestroMessageErrorCode GetInstance(IKestroMessageDispatcher **dispatcher);
  // Gives one reference back; the last one tears the dispatcher down.
  static void ReleaseInstance();
};

}  // namespace api5
}  // namespace kestro
}  // namespace ostrel

#endif  // KESTRO_IKESTROMESSAGEDISPATCHER_H
