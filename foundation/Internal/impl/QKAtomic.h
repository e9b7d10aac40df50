#pragma once

#include <atomic>
#include <cstdint>

namespace qkfoundation {
namespace impl {

// The counters of the foundation: full-barrier increments and decrements
// that return the new value.
inline int32_t QKAtomicIncrement32Barrier(std::atomic<int32_t> &value) {
  return value.fetch_add(1, std::memory_order_seq_cst) + 1;
}
inline int32_t QKAtomicDecrement32Barrier(std::atomic<int32_t> &value) {
  return value.fetch_sub(1, std::memory_order_seq_cst) - 1;
}

}  // namespace impl
}  // namespace qkfoundation
