#pragma once

namespace qkfoundation {
namespace data {
class IQKString;
}  // namespace data

namespace duskwell {

// The one place that holds the broker's endpoint identifiers. The control
// endpoint's identifier is always the broker's followed by ".ctrl".
class EndpointIdentifiers {
 public:
  static constexpr const char *kDefaultBroker = "com.ostrel.kestro.OstrelIPCBroker";
  static constexpr const char *kControlSuffix = ".ctrl";

  // The broker's identifier (autoreleased).
  static data::IQKString *Broker();
  // The control endpoint's identifier (autoreleased).
  static data::IQKString *Control();
  // The socket path of an endpoint identifier, "/tmp/<identifier>-<user
  // name>" (autoreleased).
  static data::IQKString *SocketPath(data::IQKString *identifier);
  // Replaces the broker's identifier for the whole process (null: back to
  // the default). Tests use one of their own so that they never reach a
  // real broker's endpoints.
  static void SetBroker(data::IQKString *identifier);
};

}  // namespace duskwell
}  // namespace qkfoundation
