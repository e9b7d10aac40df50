#pragma once

#include "data/IQKBool.h"
#include "data/IQKNumber.h"

namespace qkfoundation {
namespace testsupport {

// Both a boolean (true) and a number (7): an object with two IQKType parts,
// for the code that asks what an object is.
class BoolAndNumber : public data::IQKBool, public data::IQKNumber {
 public:
  bool BoolValue() override { return true; }
  int IntValue() override { return 7; }
  long long LongValue() override { return 7; }
  double DoubleValue() override { return 7; }
  bool IsFloat() override { return false; }
  bool Is64Bit() override { return false; }
};

}  // namespace testsupport
}  // namespace qkfoundation
