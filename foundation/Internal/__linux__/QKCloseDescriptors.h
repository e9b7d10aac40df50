#pragma once

namespace qkfoundation {
namespace posix {

// Closes every descriptor from `lowest` up. `limit` (one above the highest
// descriptor the process may have) bounds the fallback loop for kernels
// without close_range; take it before a fork. Async-signal-safe: meant for
// the child of a fork.
void QKCloseDescriptorsFrom(int lowest, int limit) noexcept;

// The limit for QKCloseDescriptorsFrom.
int QKDescriptorLimit() noexcept;

}  // namespace posix
}  // namespace qkfoundation
