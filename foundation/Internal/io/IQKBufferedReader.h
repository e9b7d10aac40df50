#pragma once

#include <cstddef>

#include "io/IQKChannel.h"

namespace qkfoundation {
namespace io {

// A channel that reads its inner channel in blocks of its buffer size.
class IQKBufferedReader : public IQKChannel {
 public:
  // An autoreleased reader over `channel` with a buffer of `size` bytes.
  // QKNullPtr for a null channel, QKIllegalArgument "size < 0" for a size
  // that is negative as a signed number.
  static IQKBufferedReader *Reader(IQKChannel *channel, std::size_t size);
};

}  // namespace io
}  // namespace qkfoundation
