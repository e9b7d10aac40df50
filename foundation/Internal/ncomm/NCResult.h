#pragma once

#include "base/QKRef.h"
#include "ncomm/INCResult.h"

namespace qkfoundation {
namespace ncomm {

class NCResult : public INCResult {
 public:
  // Keeps copies; neither argument is null.
  NCResult(data::IQKString *call, data::IQKMap *results);
  ~NCResult() override;

  // " { call = %@, results = %@ }" after the common description.
  void Describe(data::IQKStringAppender &out) override;

  data::IQKString *Call() override;
  data::IQKMap *Results() override;

 private:
  base::QKRef<data::IQKString> call_;
  base::QKRef<data::IQKMap> results_;
};

}  // namespace ncomm
}  // namespace qkfoundation
