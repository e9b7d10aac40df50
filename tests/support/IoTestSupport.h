#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "PoolTest.h"
#include "TempDir.h"
#include "ThrownMessage.h"
#include "data/IQKString.h"

namespace iotest {

using qkfoundation::testsupport::TempDir;

// `n` bytes of a pattern that does not repeat within a few hundred bytes.
inline std::string Pattern(std::size_t n) {
  std::string bytes(n, '\0');
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  return bytes;
}

// Every test runs inside an autorelease pool and a private directory.
class IoTest : public qkfoundation::testsupport::PoolTest {
 protected:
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
};

using qkfoundation::testsupport::MessageOf;

}  // namespace iotest
