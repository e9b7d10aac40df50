#ifndef KESTRO_EVENTCALLBACKCONTROL_H
#define KESTRO_EVENTCALLBACKCONTROL_H

namespace ostrel {
namespace kestro {
namespace servicemgr {

struct EventData;

// The function the receive loop calls with each event, the one it calls
// before each pass that follows a failed one (may be null), and the data
// both are called with.
struct EventCallbackControl {
  void (*callback)(void *userData, const EventData &event) = nullptr;
  void *userData = nullptr;
  void (*startingOver)(void *userData) = nullptr;
};

}  // namespace servicemgr
}  // namespace kestro
}  // namespace ostrel

#endif  // KESTRO_EVENTCALLBACKCONTROL_H
