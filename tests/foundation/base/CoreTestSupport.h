#pragma once

#include <mutex>
#include <vector>

#include "base/IQKAutoReleasePool.h"
#include "base/IQKType.h"

namespace qkfoundation {
namespace coretest {

// Records the destruction of probe objects, in order.
class DestructionLog {
 public:
  void Add(int id) {
    std::lock_guard<std::mutex> lock(mutex_);
    ids_.push_back(id);
  }
  std::vector<int> Ids() {
    std::lock_guard<std::mutex> lock(mutex_);
    return ids_;
  }
  size_t Count() { return Ids().size(); }

 private:
  std::mutex mutex_;
  std::vector<int> ids_;
};

// A counted object that logs its destruction.
class Probe : public IQKType {
 public:
  Probe(DestructionLog &log, int id) : log_(log), id_(id) {}
  ~Probe() override { log_.Add(id_); }

 private:
  DestructionLog &log_;
  int id_;
};

// Opens a pool for the scope and disposes it at the end.
class ScopedPool {
 public:
  ScopedPool() : pool_(base::IQKAutoReleasePool::Create()) {}
  ~ScopedPool() { pool_->Dispose(); }
  ScopedPool(const ScopedPool &) = delete;
  ScopedPool &operator=(const ScopedPool &) = delete;

 private:
  base::IQKAutoReleasePool *pool_;
};

}  // namespace coretest
}  // namespace qkfoundation
