#include "data/Nil.h"

#include "base/QKStaticInstance.h"
#include "data/IQKStringAppender.h"

namespace qkfoundation {
namespace data {

IQKNull *IQKNull::Null() {
  return QKStaticInstance<Nil>();
}

void Nil::Describe(IQKStringAppender &out) {
  out.AppendAscii("null");
}

}  // namespace data
}  // namespace qkfoundation
