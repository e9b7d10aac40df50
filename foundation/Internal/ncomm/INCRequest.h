#pragma once

#include "base/IQKType.h"
#include "base/QKTime.h"

namespace qkfoundation {
namespace data {
class IQKMutableMap;
class IQKString;
}  // namespace data

namespace ncomm {

// One call of the request service: a call name, a parameter map and a
// time-out in seconds (0: none).
class INCRequest : public IQKType {
 public:
  // Borrowed.
  virtual data::IQKString *Call() = 0;
  // Borrowed; callers fill it before Execute.
  virtual data::IQKMutableMap *Params() = 0;
  virtual qk_time_interval_t Timeout() = 0;
  // Returns the request.
  virtual INCRequest *Timeout(qk_time_interval_t seconds) = 0;

  // A new autoreleased request with no parameters; a null call throws
  // QKNullPtr.
  static INCRequest *Request(data::IQKString *call);
  // The same, then Set for each key and value pair up to the first null key
  // or value.
  static INCRequest *Request(data::IQKString *call, IQKType *key, IQKType *value, ...);
};

}  // namespace ncomm
}  // namespace qkfoundation
