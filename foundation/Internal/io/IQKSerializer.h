#pragma once

#include <cstdint>

#include "base/IQKType.h"

namespace qkfoundation {
namespace io {
class IQKChannel;

// Writes trees of foundation values (null, numbers, booleans, strings, data,
// dates, lists and maps) to an output channel as a self-describing big-endian
// byte stream, and reads such a stream back from an input channel. Every value
// is a 32-bit type id followed by its body, padded to a multiple of 4 bytes.
//
// A serializer holds no state between values; after an exception in the
// middle of a value the stream is out of step and must not be used again.
class IQKSerializer : public IQKType {
 public:
  enum ChannelType : int32_t { kInputChannel = 0, kOutputChannel = 1 };

  // Writes one value (the null object stands for a null value) without
  // flushing; returns this serializer. A null pointer throws QKNullPtr, an
  // object of no known kind or lists and maps nested too deep (a list that
  // holds itself) QKIllegalArgument.
  virtual IQKSerializer *Serialize(IQKType *value) = 0;
  // Reads one whole value and returns it autoreleased; never null.
  virtual IQKType *Deserialize() = 0;
  // Flushes the output channel.
  virtual void Flush() = 0;
  // The channel id of the input (kInputChannel) or output (kOutputChannel)
  // channel, 0 for anything else.
  virtual int GetChannelId(ChannelType which) = 0;

  // A new autoreleased serializer reading from `in` and writing to `out`; a
  // null channel throws QKNullPtr. The two factories are identical.
  static IQKSerializer *XW3Serializer(IQKChannel *in, IQKChannel *out);
  static IQKSerializer *XW4Serializer(IQKChannel *in, IQKChannel *out);
};

}  // namespace io
}  // namespace qkfoundation
