#pragma once

#include <vector>

namespace qkfoundation {
namespace data {
class IQKMap;
}  // namespace data
}  // namespace qkfoundation

namespace ostrel {
namespace kestro {
namespace broker {

// The bytes of a reply [code, payload] as the request-service stream writes
// it, made in memory (for a thread that writes them to a connection it does
// not serve).
std::vector<char> ReplyBytes(int code, qkfoundation::data::IQKMap *payload);

}  // namespace broker
}  // namespace kestro
}  // namespace ostrel
