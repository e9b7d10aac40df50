#ifndef KESTRO_KESTROMESSAGEERRORCODE_H
#define KESTRO_KESTROMESSAGEERRORCODE_H

#include <cstdint>

// Result of the exported calls and return code of a control response. The
// underlying type is fixed so that a code the broker sends outside the named
// values is held unchanged.
enum KestroMessageErrorCode : int32_t {
  MESSAGE_ERROR_NONE = 0,
  MESSAGE_ERROR_ALREADY_CONFIGURED = 1,
  MESSAGE_ERROR_NOT_CONFIGURED = 2,
  MESSAGE_ERROR_INVALID_ARGUMENT = 3,
  MESSAGE_ERROR_BROKER_UPDATING = 4,
  // 5 has no name and is never produced.
  MESSAGE_ERROR_BROKER_NOT_FOUND = 6,
  MESSAGE_ERROR_FAILED = 7
};

#endif  // KESTRO_KESTROMESSAGEERRORCODE_H
