#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "PoolTest.h"
#include "TempDir.h"
#include "base/IQKException.h"
#include "data/IQKString.h"

namespace qkfoundation {
namespace systemtest {

using testsupport::PoolTest;
using testsupport::TempDir;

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

}  // namespace systemtest
}  // namespace qkfoundation
