/*
 * Maps each boolean to one lazily built object: true and false are different template arguments of
 * QKStaticInstance, so each value has its own buffer and instance.
 */
#include "data/Bool.h"

#include "base/QKStaticInstance.h"
#include "data/IQKStringAppender.h"

namespace qkfoundation {
namespace data {

IQKBool *IQKBool::Bool(bool b) {
  return b ? True() : False();
}

IQKBool *IQKBool::True() {
  return QKStaticInstance<data::Bool, bool, true>();
}

IQKBool *IQKBool::False() {
  return QKStaticInstance<data::Bool, bool, false>();
}

bool Bool::BoolValue() {
  return value_;
}

void Bool::Describe(IQKStringAppender &out) {
  out.AppendAscii(value_ ? "true" : "false");
}

}  // namespace data
}  // namespace qkfoundation
