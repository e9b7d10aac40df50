#pragma once

#include "data/IQKBool.h"

namespace qkfoundation {
namespace data {

// The two immortal booleans (see IQKBool::Bool).
class Bool : public IQKBool {
 public:
  explicit Bool(bool value) : value_(value) {}

  bool BoolValue() override;
  // "true" or "false".
  void Describe(IQKStringAppender &out) override;

 private:
  bool value_;
};

}  // namespace data
}  // namespace qkfoundation
