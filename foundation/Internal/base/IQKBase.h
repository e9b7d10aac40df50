#pragma once

namespace qkfoundation {

// Root of the foundation's interfaces that carry no reference count.
class IQKBase {
 public:
  virtual ~IQKBase();
};

}  // namespace qkfoundation
