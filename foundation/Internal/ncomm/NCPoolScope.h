#pragma once

#include "base/IQKAutoReleasePool.h"
#include "base/IQKType.h"

namespace qkfoundation {
namespace ncomm {

// An autorelease pool for the length of a scope. Keep() carries one object
// out of it into the pool that was current before.
class NCPoolScope {
 public:
  NCPoolScope() : pool_(base::IQKAutoReleasePool::Create()) {}
  ~NCPoolScope() {
    if (pool_) pool_->Dispose();
  }
  NCPoolScope(const NCPoolScope &) = delete;
  NCPoolScope &operator=(const NCPoolScope &) = delete;

  // Disposes the pool now, keeping `object` alive in the outer pool.
  template <class T>
  T *Keep(T *object) {
    IQKType::Retain(object);
    pool_->Dispose();
    pool_ = nullptr;
    return IQKType::AutoRelease(object);
  }

 private:
  base::IQKAutoReleasePool *pool_;
};

}  // namespace ncomm
}  // namespace qkfoundation
