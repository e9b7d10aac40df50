#pragma once

// Counts arrivals on a receiving thread for a timing thread that waits for
// the next one.

#include <condition_variable>
#include <mutex>

namespace kestro_bench {

class Arrival {
 public:
  void Signal() {
    std::lock_guard<std::mutex> guard(lock_);
    ++count_;
    changed_.notify_all();
  }
  // Waits until `count` arrivals have been signalled in all.
  void WaitFor(long count) {
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait(guard, [&] { return count_ >= count; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  long count_ = 0;
};

}  // namespace kestro_bench
