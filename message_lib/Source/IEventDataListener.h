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
  // Called on the receive thread before each pass that follows a failed
  // one: the loop starts over on a new connection, which no longer answers
  // what was asked of the broker before.
  virtual void StartingOver() {}
};

}  // namespace servicemgr
}  // namespace kestro
}  // namespace ostrel

#endif  // KESTRO_IEVENTDATALISTENER_H
