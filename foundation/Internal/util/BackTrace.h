#pragma once

#include <cstdint>

#include "util/IQKStackTrace.h"

namespace qkfoundation {
namespace util {

// Raw return addresses; symbols are looked up only when described.
class BackTrace : public IQKStackTrace {
 public:
  static constexpr int kMaxFrames = 32;

  BackTrace() = default;
  // Each frame's symbol text and "\n", innermost first.
  void Describe(data::IQKStringAppender &out) override;

  int32_t FrameCount() const { return count_; }
  void *const *Frames() const { return frames_; }

 private:
  friend class IQKStackTrace;
  int32_t count_ = 0;
  void *frames_[kMaxFrames] = {};
};

}  // namespace util
}  // namespace qkfoundation
