#ifndef KESTRO_ROUTINGSCOPE_H
#define KESTRO_ROUTINGSCOPE_H

namespace ostrel {
namespace kestro {
namespace impl {

class KestroMessageDispatcher;

// Marks the calling thread as the receive thread of a dispatcher while it
// routes one event, listeners and callbacks included. Host code runs on the
// receive thread only inside such a scope, so it tells the instance
// functions when a host call comes from a listener of that dispatcher.
class RoutingScope {
 public:
  explicit RoutingScope(KestroMessageDispatcher *dispatcher);
  ~RoutingScope();
  RoutingScope(const RoutingScope &) = delete;
  RoutingScope &operator=(const RoutingScope &) = delete;

  // The dispatcher whose event the calling thread routes; null on every
  // other thread.
  static KestroMessageDispatcher *Current();

 private:
  KestroMessageDispatcher *m_previous;
};

}  // namespace impl
}  // namespace kestro
}  // namespace ostrel

#endif  // KESTRO_ROUTINGSCOPE_H
