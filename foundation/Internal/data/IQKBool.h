#pragma once

#include "base/IQKType.h"

namespace qkfoundation {
namespace data {

// A boolean value object. Exactly one object exists per value, so identity
// equality is value equality.
class IQKBool : public IQKType {
 public:
  virtual bool BoolValue() = 0;

  // The immortal object for `b`.
  static IQKBool *Bool(bool b);
  static IQKBool *True();
  static IQKBool *False();
};

}  // namespace data
}  // namespace qkfoundation
