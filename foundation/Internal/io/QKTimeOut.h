#pragma once

#include "base/QKException.h"

namespace qkfoundation {
namespace io {

// A blocked read or write gave up after the channel's time-out.
class QKTimeOut : public base::QKException {
 public:
  explicit QKTimeOut(data::IQKString *message);

  [[noreturn]] static void Throw(const char *format, ...);
};

}  // namespace io
}  // namespace qkfoundation
