#pragma once

#include "base/QKTime.h"
#include "io/IQKChannel.h"

namespace qkfoundation {
namespace io {

// A channel whose blocked reads and writes give up with QKTimeOut after a
// time-out in seconds; 0 means no limit.
class IQKTimeoutChannel : public IQKChannel {
 public:
  virtual qk_time_interval_t GetTimeout() = 0;
  // Returns the channel.
  virtual IQKTimeoutChannel *SetTimeout(qk_time_interval_t seconds) = 0;
};

}  // namespace io
}  // namespace qkfoundation
