#pragma once

#include "base/IQKType.h"

namespace qkfoundation {
namespace util {

// A value that can be copied: immutable values retain and return themselves,
// mutable ones return a new immutable snapshot. The caller owns the result.
class IQKCloning : public IQKType {
 public:
  virtual IQKCloning *Copy() = 0;
};

}  // namespace util
}  // namespace qkfoundation
