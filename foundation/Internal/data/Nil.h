#pragma once

#include "data/IQKNull.h"

namespace qkfoundation {
namespace data {

// The immortal null object (see IQKNull::Null).
class Nil : public IQKNull {
 public:
  // "null".
  void Describe(IQKStringAppender &out) override;
};

}  // namespace data
}  // namespace qkfoundation
