#include "RoutingScope.h"

namespace ostrel {
namespace kestro {
namespace impl {

namespace {

thread_local KestroMessageDispatcher *t_routing = nullptr;

}  // namespace

RoutingScope::RoutingScope(KestroMessageDispatcher *dispatcher) : m_previous(t_routing) {
  t_routing = dispatcher;
}

RoutingScope::~RoutingScope() {
  t_routing = m_previous;
}

KestroMessageDispatcher *RoutingScope::Current() {
  return t_routing;
}

}  // namespace impl
}  // namespace kestro
}  // namespace ostrel
