#include "ncomm/NCRequest.h"

#include <cstdarg>

#include "base/QKAssert.h"
#include "data/IQKMutableMap.h"
#include "data/IQKString.h"
#include "data/IQKStringAppender.h"

namespace qkfoundation {
namespace ncomm {

using base::QKAdopt;
using base::QKAssert;
using data::IQKMutableMap;
using data::IQKString;

INCRequest *INCRequest::Request(IQKString *call) {
  QKAssert::CheckNotNull(call);
  return QKAdopt<INCRequest>(new NCRequest(call)).AutoRelease();
}

INCRequest *INCRequest::Request(IQKString *call, IQKType *key, IQKType *value, ...) {
  INCRequest *request = Request(call);
  va_list args;
  va_start(args, value);
  try {
    while (key && value) {
      request->Params()->Set(key, value);
      key = va_arg(args, IQKType *);
      value = key ? va_arg(args, IQKType *) : nullptr;
    }
  } catch (...) {  // a key the map refuses: the arguments still end
    va_end(args);
    throw;
  }
  va_end(args);
  return request;
}

NCRequest::NCRequest(IQKString *call) : call_(call), params_(IQKMutableMap::Create(0)) {}

NCRequest::~NCRequest() = default;

void NCRequest::Describe(data::IQKStringAppender &out) {
  IQKType::Describe(out);
  out.AppendFormat(" { call = %@, params = %@ }", static_cast<IQKType *>(call_.Get()),
                   static_cast<IQKType *>(params_.Get()));
}

IQKString *NCRequest::Call() {
  return call_.Get();
}

IQKMutableMap *NCRequest::Params() {
  return params_.Get();
}

qk_time_interval_t NCRequest::Timeout() {
  return timeout_;
}

INCRequest *NCRequest::Timeout(qk_time_interval_t seconds) {
  timeout_ = seconds;
  return this;
}

}  // namespace ncomm
}  // namespace qkfoundation
