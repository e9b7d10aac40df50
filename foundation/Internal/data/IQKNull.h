#pragma once

#include "base/IQKType.h"

namespace qkfoundation {
namespace data {

// "No value" where a container or the value stream cannot hold a null
// pointer. One immortal object exists.
class IQKNull : public IQKType {
 public:
  static IQKNull *Null();
};

}  // namespace data
}  // namespace qkfoundation
