#pragma once

#include <ftw.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include <cstdlib>
#include <string>

#include "base/IQKAutoReleasePool.h"
#include "base/IQKException.h"
#include "data/IQKString.h"

namespace qkfoundation {
namespace systemtest {

// Each test runs inside its own autorelease pool.
class PoolTest : public ::testing::Test {
 protected:
  void SetUp() override { pool_ = base::IQKAutoReleasePool::Create(); }
  void TearDown() override { pool_->Dispose(); }

 private:
  base::IQKAutoReleasePool *pool_ = nullptr;
};

inline std::string MessageOf(base::IQKException &e) {
  return e.What()->UTF8String();
}

inline bool EndsWith(const std::string &text, const std::string &end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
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
