#pragma once

#include <cstddef>

namespace qkfoundation {
namespace io {

// Bounds on one value that a serializer reads from a peer, each checked when
// the header that would pass it is read, before anything more of the value
// is read or stored. 0 sets no bound; the default sets none at all.
struct QKReadLimits {
  // Bytes of the whole value on the wire, headers and padding included.
  std::size_t bytes = 0;
  // Elements of its lists and entries of its maps, nested ones included, all
  // counted together.
  std::size_t entries = 0;
  // Bytes on the wire of each key of its maps.
  std::size_t keyBytes = 0;
};

}  // namespace io
}  // namespace qkfoundation
