#pragma once

// The two broker calls as a host's library makes them ("mivo.dispatchevent"
// and "mivo.waitforevent", with their replies), and the bytes one relayed
// suite message takes on the request-service stream, for the raw relay
// floor (RawRelay.h) that the broker path is measured against.

#include <string>

#include "RawRelay.h"
#include "WireSize.h"
#include "data/IQKList.h"
#include "data/IQKMap.h"
#include "data/IQKMutableMap.h"
#include "data/IQKNumber.h"
#include "data/IQKString.h"
#include "ncomm/NCPoolScope.h"

namespace kestro_bench {

// What a host puts into the broker calls: its event channel, session id and
// application, and for a dispatch the message's type and data element.
struct BrokerEvent {
  std::string channel;
  std::string session;
  std::string appId;
  std::string appVersion;
  std::string type;
  std::string data;
};

inline qkfoundation::data::IQKString *S(const std::string &text) {
  return qkfoundation::data::IQKString::UTF8String(text.c_str(), text.size());
}

// The parameters of a long poll (autoreleased).
inline qkfoundation::data::IQKMutableMap *PollParams(const BrokerEvent &host) {
  using qkfoundation::data::IQKMutableMap;
  IQKMutableMap *params = IQKMutableMap::Map(5);
  params->Set(S("xwi.serviceId"), S(host.channel));
  params->Set(S("sessionid"), S(host.session));
  params->Set(S("appid"), S(host.appId));
  params->Set(S("appversion"), S(host.appVersion));
  params->Set(S("libversion"), qkfoundation::data::IQKNumber::Int(1));
  return params;
}

// The parameters of a dispatch of a suite message (autoreleased).
inline qkfoundation::data::IQKMutableMap *DispatchParams(const BrokerEvent &event) {
  using qkfoundation::data::IQKMutableMap;
  using qkfoundation::data::IQKNumber;
  IQKMutableMap *map = IQKMutableMap::Map(10);
  map->Set(S("type"), S(event.type));
  map->Set(S("scope"), IQKNumber::Int(0));
  map->Set(S("appid"), S(event.appId));
  map->Set(S("appversion"), S(event.appVersion));
  map->Set(S("data"), S(event.data));
  map->Set(S("sessionid"), S(event.session));
  map->Set(S("libversion"), IQKNumber::Int(1));
  IQKMutableMap *params = IQKMutableMap::Map(2);
  params->Set(S("xwi.serviceId"), S(event.channel));
  params->Set(S("event"), map);
  return params;
}

// A request [call, params] and a result [0, payload] as they travel
// (autoreleased).
inline qkfoundation::IQKType *Frame(const char *call, qkfoundation::IQKType *params) {
  qkfoundation::IQKType *items[] = {S(call), params};
  return qkfoundation::data::IQKList::List(2, items);
}
inline qkfoundation::IQKType *Answer(qkfoundation::data::IQKMap *payload) {
  qkfoundation::IQKType *items[] = {qkfoundation::data::IQKNumber::Int(0), payload};
  return qkfoundation::data::IQKList::List(2, items);
}

// The byte counts of `sent` relayed to the host `receiver`: its dispatch and
// the broker's reply, the receiver's poll and the delivery that answers it.
inline RelayBytes MessageBytes(const BrokerEvent &sent, const BrokerEvent &receiver) {
  using namespace qkfoundation::data;
  qkfoundation::ncomm::NCPoolScope pool;
  RelayBytes bytes;
  bytes.request = WireSize(Frame("mivo.dispatchevent", DispatchParams(sent)));
  IQKMutableMap *status = IQKMutableMap::Map(1);
  status->Set(S("status"), IQKNumber::Int(0));
  bytes.reply = WireSize(Answer(status));
  bytes.poll = WireSize(Frame("mivo.waitforevent", PollParams(receiver)));
  qkfoundation::IQKType *keys[] = {S("type"), S("appid"), S("appversion"), S("data")};
  qkfoundation::IQKType *values[] = {S(sent.type), S(sent.appId), S(sent.appVersion), S(sent.data)};
  qkfoundation::IQKType *event = IQKMap::Map(keys, values, 4);
  IQKMutableMap *delivery = IQKMutableMap::Map(2);
  delivery->Set(S("status"), IQKNumber::Int(0));
  delivery->Set(S("event"), IQKList::List(1, &event));
  bytes.delivery = WireSize(Answer(delivery));
  return bytes;
}

}  // namespace kestro_bench
