#pragma once

#include <ftw.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "base/IQKAutoReleasePool.h"
#include "data/IQKString.h"

namespace iotest {

// A private directory for one test, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = ::testing::TempDir() + "qkio-XXXXXX";
    if (!::mkdtemp(pattern.data())) std::abort();
    path_ = pattern;
  }
  ~TempDir() { Remove(path_); }
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;

  const std::string &Path() const { return path_; }
  std::string operator/(const std::string &name) const { return path_ + "/" + name; }

 private:
  static void Remove(const std::string &path) {
    ::nftw(
        path.c_str(),
        [](const char *entry, const struct stat *, int, struct FTW *) { return ::remove(entry); },
        16, FTW_DEPTH | FTW_PHYS);
  }
  std::string path_;
};

// `n` bytes of a pattern that does not repeat within a few hundred bytes.
inline std::string Pattern(std::size_t n) {
  std::string bytes(n, '\0');
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  return bytes;
}

// Every test runs inside an autorelease pool and a private directory.
class IoTest : public ::testing::Test {
 protected:
  IoTest() : pool_(qkfoundation::base::IQKAutoReleasePool::Create()) {}
  ~IoTest() override { pool_->Dispose(); }

  static qkfoundation::data::IQKString *Str(const std::string &text) {
    return qkfoundation::data::IQKString::UTF8String(text.c_str(), text.size());
  }
  static std::string Utf8(qkfoundation::data::IQKString *s) {
    return s ? std::string(s->UTF8String()) : std::string("<null>");
  }
  static std::string Slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static void Spit(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
  }

  TempDir dir_;

 private:
  qkfoundation::base::IQKAutoReleasePool *pool_;
};

// The message of the E that `action` throws; a failure when it throws
// nothing or something else.
template <class E, class F>
std::string MessageOf(F action) {
  try {
    action();
  } catch (E &e) {
    qkfoundation::data::IQKString *what = e.What();
    return what ? std::string(what->UTF8String()) : std::string("<null>");
  } catch (...) {
    ADD_FAILURE() << "another exception was thrown";
    return std::string();
  }
  ADD_FAILURE() << "nothing was thrown";
  return std::string();
}

}  // namespace iotest
