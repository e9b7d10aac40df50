#pragma once

#include <cstddef>

namespace qkfoundation {
namespace impl {

// A page-aligned heap block of `size` bytes, not cleared, given back with
// free(); null when none can be had.
void *QKPageAlignedAlloc(std::size_t size) noexcept;

}  // namespace impl
}  // namespace qkfoundation
