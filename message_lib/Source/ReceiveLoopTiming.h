#ifndef KESTRO_RECEIVELOOPTIMING_H
#define KESTRO_RECEIVELOOPTIMING_H

#include "base/QKTime.h"

namespace ostrel {
namespace kestro {
namespace servicemgr {

// What the receive loop asks for at each pass and how long it pauses after a
// failed one. The default passes everything through; a test puts in its own
// to see each pass's service request and each back-off, and to end a
// back-off without waiting it out.
class ReceiveLoopTiming {
 public:
  virtual ~ReceiveLoopTiming();

  // Before a pass asks for its request service, with the force flag and the
  // launch time-out it asks with.
  virtual void PassBegins(bool force, qkfoundation::qk_time_interval_t launchTimeout);
  // The seconds to wait after a failed pass, given the back-off the loop
  // has reached; called on the receive thread with no lock held. The wait
  // itself is on the receive thread's monitor, where Terminate ends it.
  virtual qkfoundation::qk_time_interval_t BackOff(qkfoundation::qk_time_interval_t requested);

  // The one in use: the default unless Set put in another.
  static ReceiveLoopTiming &Current();
  // Borrowed, for the rest of the process or until the next call; null
  // puts the default back.
  static void Set(ReceiveLoopTiming *timing);
};

}  // namespace servicemgr
}  // namespace kestro
}  // namespace ostrel

#endif  // KESTRO_RECEIVELOOPTIMING_H
