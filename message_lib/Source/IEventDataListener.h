#ifndef KESTRO_IEVENTDATALISTENER_H
#define KESTRO_IEVENTDATALISTENER_H

namespace ostrel {
namespace kestro {
namespace servicemgr {

struct EventData;

// The receiver of the events the receive loop takes from the broker.
class IEventDataListener {
 public:
  virtual ~IEventDataListener() {}
  // Called on the receive thread for each event, in the order the broker
  // gave them; the record lives only for the call.
  virtual void Finished(const EventData &event) = 0;
};

}  // namespace servicemgr
}  // namespace kestro
}  // namespace ostrel

#endif  // KESTRO_IEVENTDATALISTENER_H
