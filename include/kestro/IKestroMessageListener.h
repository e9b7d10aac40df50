#ifndef KESTRO_IKESTROMESSAGELISTENER_H
#define KESTRO_IKESTROMESSAGELISTENER_H

#include "kestro/KestroExport.h"

namespace ostrel {
namespace kestro {
namespace api5 {

class KestroMessage;

// What a host implements to receive messages or error messages. The library
// calls HandleMessage on its receive thread; the message belongs to the
// library and lives only for the call. HandleMessage stays the first virtual
// operation: the library calls nothing else.
class KESTRO_EXPORT IKestroMessageListener {
 public:
  virtual void HandleMessage(const KestroMessage *message) = 0;
  virtual ~IKestroMessageListener();
};

}  // namespace api5
}  // namespace kestro
}  // namespace ostrel

#endif  // KESTRO_IKESTROMESSAGELISTENER_H
