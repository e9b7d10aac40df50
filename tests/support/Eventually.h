#pragma once

#include <chrono>
#include <thread>

namespace qkfoundation {
namespace testsupport {

// Asks `condition` again every few milliseconds until it holds; false when
// `limit` passed first. For what nothing signals: other processes, files,
// lists that arrive without a callback. The default bound is far above any
// expected wait, so a broken build fails instead of hanging.
template <class Condition>
bool Eventually(Condition condition,
                std::chrono::duration<double> limit = std::chrono::seconds(30)) {
  const auto end = std::chrono::steady_clock::now() +
                   std::chrono::duration_cast<std::chrono::steady_clock::duration>(limit);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace testsupport
}  // namespace qkfoundation
