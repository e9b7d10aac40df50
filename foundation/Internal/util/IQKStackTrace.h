#pragma once

#include "base/QKRef.h"

namespace qkfoundation {
namespace util {

// A captured call stack; its description is one line per frame.
class IQKStackTrace : public IQKType {
 public:
  // The calling thread's stack, leaving out Create's own frame, its direct
  // caller (normally an exception constructor) and `skip` further frames.
  __attribute__((noinline)) static base::QKRef<IQKStackTrace> Create(int skip);
};

}  // namespace util
}  // namespace qkfoundation
