/*
 * Builds the events that the bus queues, both those of hosts and the broker's own answers. The
 * broker's texts are put together as XML in a std::string and go through BrokerEvent, which adds
 * the broker's id and version; host events bring their own strings. Both paths end in Make, which
 * fills the map and sets the cost and kind together. An owed list bypasses it and has no map.
 * Origin stays null in everything made here.
 */
#include "BusEvent.h"

#include <vector>

#include "ClientText.h"
#include "Messages/XmlEscape.h"
#include "data/IQKMap.h"
#include "data/IQKString.h"
#include "data/QKStringLiteral.h"
#include "duskwell/BrokerSettings.h"
#include "impl/QKUTF8String.h"
#include "kestro/EndPoint.h"
#include "kestro/ErrorMessage.h"
#include "kestro/GetEndPointsMessage.h"

namespace ostrel {
namespace kestro {
namespace broker {

using qkfoundation::IQKType;
using qkfoundation::data::IQKMap;
using qkfoundation::data::IQKString;

const char *const BusEvent::kBrokerAppId =
    qkfoundation::duskwell::BrokerSettings::kBrokerBundleIdentifier;
const char *const BusEvent::kBrokerAppVersion = "1.0";

namespace {

// What a queued event costs besides its texts: the map, its entries, the
// queue slot.
constexpr std::size_t kEventOverhead = 256;

// A null text costs nothing. The charge is by length, two bytes a unit where a short has two,
// whatever encoding the string holds.
std::size_t Cost(IQKString *text) {
  return text ? static_cast<std::size_t>(text->Length()) * sizeof(unsigned short) : 0;
}

BusEvent Make(IQKString *type, IQKString *appId, IQKString *appVersion, IQKString *data,
              IQKString *extensionId, BusEvent::Kind kind) {
  // Made once: every look-up in the literal cache takes a process-wide lock.
  static IQKType *keys[5] = {QK_LITERAL("type"), QK_LITERAL("appid"), QK_LITERAL("appversion"),
                             QK_LITERAL("data"), QK_LITERAL("extensionid")};
  IQKType *values[5] = {type, appId, appVersion, data, extensionId};
  int count = 4;
  // The extension id is the last key so that a count of 4 leaves it out when it is null or empty.
  if (extensionId && !extensionId->IsEmpty()) ++count;
  BusEvent event;
  event.map = IQKMap::Create(keys, values, count);
  // With a type of 20 units, data of 100 and the rest empty, this is 256 + 40 + 200 = 496 bytes.
  event.bytes =
      kEventOverhead + Cost(type) + Cost(appId) + Cost(appVersion) + Cost(data) + Cost(extensionId);
  event.kind = kind;
  return event;
}

// Kept as UTF-8: the poll's reply writes the bytes as they are.
IQKString *Utf8(const std::string &text) {
  return qkfoundation::impl::QKUTF8String::Create(text.c_str(), text.size()).AutoRelease();
}

// The append stops at the first NUL, so ToXml has to end its text with one inside the GetXmlSize
// characters.
void AppendEndPoint(std::string &out, const api5::EndPoint &endpoint) {
  std::vector<char> xml(endpoint.GetXmlSize());
  endpoint.ToXml(xml.data());
  out += xml.data();
}

BusEvent BrokerEvent(const std::string &type, const std::string &data, BusEvent::Kind kind) {
  return Make(Utf8(type), Utf8(BusEvent::kBrokerAppId), Utf8(BusEvent::kBrokerAppVersion),
              Utf8(data), nullptr, kind);
}

}  // namespace

BusEvent BusEvent::Routed(IQKString *type, IQKString *appId, IQKString *appVersion, IQKString *data,
                          IQKString *extensionId) {
  // Stands in for a null app id, version or data; a null type is passed on unchanged.
  IQKString *empty = QK_LITERAL("");
  return Make(type, appId ? appId : empty, appVersion ? appVersion : empty, data ? data : empty,
              extensionId, Kind::kRouted);
}

BusEvent BusEvent::EndPointList(const api5::EndPoint &source,
                                const std::vector<const api5::EndPoint *> &endpoints,
                                bool refresh) {
  std::string data = "<data><refreshEndPoints>";
  data += refresh ? "true" : "false";
  data += "</refreshEndPoints><result><source>";
  AppendEndPoint(data, source);
  data += "</source><endPoints>";
  for (const api5::EndPoint *endpoint : endpoints) AppendEndPoint(data, *endpoint);
  data += "</endPoints></result></data>";
  return BrokerEvent(impl::GetEndPointsMessage::TYPE, data,
                     refresh ? Kind::kReply : Kind::kEndPointList);
}

// Charged the fixed share alone, 256 bytes, since the size of the list is not known yet.
BusEvent BusEvent::OwedEndPointList(bool refresh) {
  BusEvent event;
  event.bytes = kEventOverhead;
  event.kind = refresh ? Kind::kReply : Kind::kEndPointList;
  return event;
}

BusEvent BusEvent::DestinationUnreachable(const std::string &messageType,
                                          const api5::EndPoint &destination) {
  std::string data = "<data>";
  impl::AppendXmlElement(data, "error", api5::ErrorMessage::DESTINATION_UNREACHABLE_ERROR);
  data += "<fault>";
  // Cut before it becomes an element, so the cut cannot fall inside markup.
  impl::AppendXmlElement(data, "messageType", CutUtf8(messageType, kMaxFaultTypeBytes));
  data += "<destination>";
  AppendEndPoint(data, destination);
  data += "</destination></fault></data>";
  return BrokerEvent(api5::ErrorMessage::TYPE, data, Kind::kReply);
}

// The data goes out as given: the caller escapes what it puts in.
BusEvent BusEvent::Reply(const std::string &type, const std::string &data) {
  return BrokerEvent(type, data, Kind::kReply);
}

}  // namespace broker
}  // namespace kestro
}  // namespace ostrel
