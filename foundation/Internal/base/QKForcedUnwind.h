#pragma once

// The unwinding of pthread_exit and cancellation carries no C++ object: a
// handler for abi::__forced_unwind binds its reference to null, which the
// null-reference check would report. Functions that must let it pass name
// its handler and are exempt from that one check.
#define QK_PASSES_FORCED_UNWIND __attribute__((no_sanitize("null")))
