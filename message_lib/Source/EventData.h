#ifndef KESTRO_EVENTDATA_H
#define KESTRO_EVENTDATA_H

#include <cstdint>
#include <string>

namespace ostrel {
namespace kestro {
namespace servicemgr {

// The version of this library that every sent event and every long poll
// names.
constexpr int32_t kLibVersion = 1;

// One broker event: what the dispatcher sends, and what the receive loop
// hands to the event listener. Strings are UTF-8; a new record is empty.
struct EventData {
  std::string type;
  std::string appId;
  std::string appVersion;
  // The message's scope; not sent, and 0 in received records.
  int32_t scope = 0;
  std::string extensionId;
  std::string data;
  // The broker's reply status and message: written by a dispatch, and
  // copied from the long-poll reply into each received record.
  int32_t status = 0;
  std::string message;
  // 1 in sent records; 0 in received ones.
  int32_t libVersion = 0;
};

}  // namespace servicemgr
}  // namespace kestro
}  // namespace ostrel

#endif  // KESTRO_EVENTDATA_H
