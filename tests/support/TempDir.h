#pragma once

#include <ftw.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace qkfoundation {
namespace testsupport {

// A private directory for one test below the test temporary directory,
// removed with everything in it (links are not followed out of it).
class TempDir {
 public:
  explicit TempDir(const std::string &prefix = "qk") {
    std::string pattern = ::testing::TempDir() + prefix + "-XXXXXX";
    // Without the directory the paths below it would name real places.
    if (!::mkdtemp(&pattern[0])) {
      std::perror("mkdtemp");
      std::abort();
    }
    path_ = pattern;
  }
  ~TempDir() {
    ::nftw(
        path_.c_str(),
        [](const char *entry, const struct stat *, int, struct FTW *) { return ::remove(entry); },
        16, FTW_DEPTH | FTW_PHYS);
  }
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;

  const std::string &Path() const { return path_; }
  std::string operator/(const std::string &name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace testsupport
}  // namespace qkfoundation
