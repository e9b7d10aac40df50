#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "base/QKRef.h"
#include "data/IQKMap.h"

namespace qkfoundation {
namespace data {
class IQKString;
}  // namespace data
}  // namespace qkfoundation

namespace ostrel {
namespace kestro {
namespace api5 {
class EndPoint;
}  // namespace api5

namespace broker {

// One event as a long-poll reply carries it: an immutable map of "type",
// "appid", "appversion", "data" and, when not empty, "extensionid". One map
// serves every destination of a routed event.
struct BusEvent {
  // What the kinds of broker-made events are told apart by.
  enum class Kind { kRouted, kEndPointList, kReply };
  // Who sent a routed suite message, so that a copy dropped undelivered can
  // be reported to the sender; shared by every copy of the message.
  struct Origin {
    std::string session;  // the sender's, on the message's channel
    std::string type;     // cut as a fault names it
  };
  // The most UTF-8 bytes of a message type that a fault names.
  static constexpr std::size_t kMaxFaultTypeBytes = 256;

  // Null for an endpoint list still owed (OwedEndPointList): it is made when
  // a poll takes it.
  qkfoundation::base::QKRef<qkfoundation::data::IQKMap> map;
  // What the event costs while it is queued (its texts and a fixed share).
  std::size_t bytes = 0;
  Kind kind = Kind::kRouted;
  // Set for suite messages only.
  std::shared_ptr<const Origin> origin;

  // The application id and version of the events the broker makes itself.
  static const char *const kBrokerAppId;
  static const char *const kBrokerAppVersion;

  // An event of a host, as it was dispatched.
  static BusEvent Routed(qkfoundation::data::IQKString *type, qkfoundation::data::IQKString *appId,
                         qkfoundation::data::IQKString *appVersion,
                         qkfoundation::data::IQKString *data,
                         qkfoundation::data::IQKString *extensionId);
  // A "kestro.GetEndPoints" list of the broker: `source` first, then the
  // endpoints; Kind::kEndPointList unless it answers a refresh.
  static BusEvent EndPointList(const api5::EndPoint &source,
                               const std::vector<const api5::EndPoint *> &endpoints, bool refresh);
  // The place in a queue of the channel's list as it will be when taken;
  // Kind::kReply when it answers a refresh.
  static BusEvent OwedEndPointList(bool refresh);
  // A "kestro.ErrorMessage" "DestinationUnreachable" for the message type
  // (cut to kMaxFaultTypeBytes) and the destination that the message did not
  // reach.
  static BusEvent DestinationUnreachable(const std::string &messageType,
                                         const api5::EndPoint &destination);
  // Any other answer of the broker: its type and data element.
  static BusEvent Reply(const std::string &type, const std::string &data);
};

}  // namespace broker
}  // namespace kestro
}  // namespace ostrel
