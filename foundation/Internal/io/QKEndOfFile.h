#pragma once

#include "base/QKException.h"

namespace qkfoundation {
namespace io {

// The end of a stream, carrying the id of the channel that ended.
class QKEndOfFile : public base::QKException {
 public:
  explicit QKEndOfFile(data::IQKString *message);
  QKEndOfFile(data::IQKString *message, int channelId);

  int GetChannelId() const { return channelId_; }

  // Channel id 0.
  [[noreturn]] static void Throw(const char *format, ...);

 private:
  int channelId_;
};

}  // namespace io
}  // namespace qkfoundation
