#pragma once

#include "base/IQKType.h"

namespace qkfoundation {
namespace data {
class IQKMap;
class IQKString;
}  // namespace data

namespace ncomm {

// The result map of one call.
class INCResult : public IQKType {
 public:
  // Borrowed.
  virtual data::IQKString *Call() = 0;
  // Borrowed.
  virtual data::IQKMap *Results() = 0;

  // A new autoreleased result holding copies; null arguments throw
  // QKNullPtr.
  static INCResult *Result(data::IQKString *call, data::IQKMap *results);
};

}  // namespace ncomm
}  // namespace qkfoundation
