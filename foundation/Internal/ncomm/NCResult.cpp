#include "ncomm/NCResult.h"

#include "base/QKAssert.h"
#include "data/IQKMap.h"
#include "data/IQKString.h"
#include "data/IQKStringAppender.h"

namespace qkfoundation {
namespace ncomm {

using base::QKAdopt;
using base::QKAssert;
using data::IQKMap;
using data::IQKString;

INCResult *INCResult::Result(IQKString *call, IQKMap *results) {
  QKAssert::CheckNotNull(call);
  QKAssert::CheckNotNull(results);
  return QKAdopt<INCResult>(new NCResult(call, results)).AutoRelease();
}

NCResult::NCResult(IQKString *call, IQKMap *results) : call_(call), results_(results) {}

NCResult::~NCResult() = default;

void NCResult::Describe(data::IQKStringAppender &out) {
  IQKType::Describe(out);
  out.AppendFormat(" { call = %@, results = %@ }", static_cast<IQKType *>(call_.Get()),
                   static_cast<IQKType *>(results_.Get()));
}

IQKString *NCResult::Call() {
  return call_.Get();
}

IQKMap *NCResult::Results() {
  return results_.Get();
}

}  // namespace ncomm
}  // namespace qkfoundation
