#pragma once

#include "base/IQKType.h"

namespace qkfoundation {
namespace thread {

// A unit of work that a foundation thread runs.
class IQKRunnable : public IQKType {
 public:
  virtual void Run() = 0;
};

}  // namespace thread
}  // namespace qkfoundation
