#pragma once

#include <cstddef>

namespace ostrel {
namespace kestro {
namespace broker {

// Writes as much of `count` bytes to the connected socket `fd` as it takes
// at once, whatever the descriptor's blocking mode: the number written, which
// is less than `count` when its buffer is full; -1 when the connection has
// failed. Never waits and never raises SIGPIPE.
long SendWithoutWaiting(int fd, const void *bytes, std::size_t count) noexcept;

}  // namespace broker
}  // namespace kestro
}  // namespace ostrel
