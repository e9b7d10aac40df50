#pragma once

#include "base/IQKBase.h"

namespace qkfoundation {
namespace data {
class IQKString;
}  // namespace data

namespace ncomm {
class INCRequest;

// Receives a request's progress reports on the thread that runs it.
class INCListener : public IQKBase {
 public:
  // `task` may be null. Throwing base::QKAbort ends the request and drops
  // its connection.
  virtual void ProgressChanged(INCRequest *request, data::IQKString *task, double progress) = 0;
};

}  // namespace ncomm
}  // namespace qkfoundation
