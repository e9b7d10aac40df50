#pragma once

#include <cstddef>

#include "io/IQKChannel.h"

namespace qkfoundation {
namespace io {

// A channel that gathers small writes and passes them on in blocks.
class IQKBufferedWriter : public IQKChannel {
 public:
  // An autoreleased writer over `channel` with a buffer of `size` bytes.
  // QKNullPtr for a null channel, QKIllegalArgument "size < 0" for a size
  // that is negative as a signed number.
  static IQKBufferedWriter *Writer(IQKChannel *channel, std::size_t size);
};

}  // namespace io
}  // namespace qkfoundation
