#pragma once

#include <ftw.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "PoolTest.h"
#include "base/IQKException.h"
#include "data/IQKString.h"

namespace qkfoundation {
namespace systemtest {

using testsupport::PoolTest;

// ThreadSanitizer reports a mutex misused on purpose (unlocking one that is
// not held) as an error of its own; such checks run in the other builds.
#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif

inline std::string MessageOf(base::IQKException &e) {
  return e.What()->UTF8String();
}

// A private directory for the test, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    const char *base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/qksys-XXXXXX";
    path_ = mkdtemp(&pattern[0]) ? pattern : std::string();
  }
  ~TempDir() {
    if (path_.empty()) return;
    // Depth first, without following links out of the directory.
    nftw(
        path_.c_str(),
        [](const char *path, const struct stat *, int, struct FTW *) { return ::remove(path); }, 16,
        FTW_DEPTH | FTW_PHYS);
  }
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;

  const std::string &Path() const { return path_; }
  std::string operator/(const std::string &name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace systemtest
}  // namespace qkfoundation
