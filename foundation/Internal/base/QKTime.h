#pragma once

namespace qkfoundation {

// A relative time in seconds.
typedef double qk_time_interval_t;
// Seconds since the Unix epoch, fractions included.
typedef double qk_absolute_time_t;

}  // namespace qkfoundation
