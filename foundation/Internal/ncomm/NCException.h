#pragma once

#include "base/QKException.h"
#include "base/QKRef.h"

namespace qkfoundation {
namespace data {
class IQKString;
}  // namespace data

namespace ncomm {

// A failure that the peer reported: its reason code and its message.
class NCException : public base::QKException {
 public:
  NCException(data::IQKString *reason, data::IQKString *message);

  // Borrowed; may be null.
  virtual data::IQKString *ReasonCode();

  [[noreturn]] static void Throw(data::IQKString *reason, data::IQKString *message);
  // The message built with the foundation formatter.
  [[noreturn]] static void Throw(data::IQKString *reason, const char *format, ...);

 private:
  base::QKRef<data::IQKString> reason_;
};

}  // namespace ncomm
}  // namespace qkfoundation
