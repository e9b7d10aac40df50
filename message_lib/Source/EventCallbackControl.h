#ifndef KESTRO_EVENTCALLBACKCONTROL_H
#define KESTRO_EVENTCALLBACKCONTROL_H

namespace ostrel {
namespace kestro {
namespace servicemgr {

struct EventData;

// The function the receive loop calls with each event, and the data it is
// called with.
struct EventCallbackControl {
  void (*callback)(void *userData, const EventData &event) = nullptr;
  void *userData = nullptr;
};

}  // namespace servicemgr
}  // namespace kestro
}  // namespace ostrel

#endif  // KESTRO_EVENTCALLBACKCONTROL_H
