#pragma once

#include "base/QKRef.h"
#include "ncomm/INCRequest.h"

namespace qkfoundation {
namespace ncomm {

class NCRequest : public INCRequest {
 public:
  // `call` is not null.
  explicit NCRequest(data::IQKString *call);
  ~NCRequest() override;

  // " { call = %@, params = %@ }" after the common description.
  void Describe(data::IQKStringAppender &out) override;

  data::IQKString *Call() override;
  data::IQKMutableMap *Params() override;
  qk_time_interval_t Timeout() override;
  INCRequest *Timeout(qk_time_interval_t seconds) override;

 private:
  base::QKRef<data::IQKString> call_;
  base::QKRef<data::IQKMutableMap> params_;
  qk_time_interval_t timeout_ = 0;
};

}  // namespace ncomm
}  // namespace qkfoundation
