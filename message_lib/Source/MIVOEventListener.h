#ifndef KESTRO_MIVOEVENTLISTENER_H
#define KESTRO_MIVOEVENTLISTENER_H

#include "IEventDataListener.h"
#include "KestroMessageDispatcher.h"

namespace ostrel {
namespace kestro {
namespace api5 {
class KestroMessage;
}  // namespace api5

namespace impl {

// The dispatcher's receiver of broker events: on the receive thread it
// rebuilds each event as a typed message and routes it. An endpoint list
// replaces the endpoint cache and may answer a refresh, an error message
// goes to the error listeners, a control response to the callbacks of its
// kind, any other message to the message listeners. Events of no kind the
// factory makes are dropped.
class MIVOEventListener : public servicemgr::IEventDataListener {
 public:
  // Bound to `dispatcher` and its two listener sets for its whole life.
  explicit MIVOEventListener(KestroMessageDispatcher &dispatcher);
  ~MIVOEventListener() override;
  MIVOEventListener(const MIVOEventListener &) = delete;
  MIVOEventListener &operator=(const MIVOEventListener &) = delete;

  // Lets no exception out, only the unwind of a thread that ends inside it
  // (a listener exits, or the thread is cancelled). When a listener
  // released the dispatcher's last reference meanwhile, the dispatcher and
  // this listener are freed on the way out, also then.
  void Finished(const servicemgr::EventData &event) override;
  // Ends a pending refresh: its answer cannot come over the new connection.
  void StartingOver() override;

  // Calls HandleMessage of every listener of the set in order, under the
  // dispatcher's listener lock; a listener's exception is dropped and the
  // next one called.
  void ActivateListeners(const KestroMessageDispatcher::ListenerSet &listeners,
                         const api5::KestroMessage *message);

 private:
  void Route(const servicemgr::EventData &event);
  void RouteEndPoints(const api5::KestroMessage &message);

  const KestroMessageDispatcher::ListenerSet *m_messageListeners;
  const KestroMessageDispatcher::ListenerSet *m_errorListeners;
  KestroMessageDispatcher *m_dispatcher;
};

}  // namespace impl
}  // namespace kestro
}  // namespace ostrel

#endif  // KESTRO_MIVOEVENTLISTENER_H
