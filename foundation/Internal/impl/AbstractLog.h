#pragma once

#include <atomic>

#include "util/IQKLog.h"

namespace qkfoundation {
namespace impl {

// The level half of a log. The level is meant to be set at start-up; it is
// an atomic so that a late change is still a clean read for other threads.
class AbstractLog : public util::IQKLog {
 public:
  explicit AbstractLog(Level level) : level_(level) {}

  Level LogLevel() override { return static_cast<Level>(level_.load(std::memory_order_relaxed)); }
  void SetLogLevel(Level level) override { level_.store(level, std::memory_order_relaxed); }
  // "<%& %#p> { level = %s }"
  void Describe(data::IQKStringAppender &out) override;

  using util::IQKLog::Log;

 private:
  std::atomic<int32_t> level_;
};

}  // namespace impl
}  // namespace qkfoundation
