#pragma once

#include <gtest/gtest.h>

#include "base/IQKAutoReleasePool.h"

namespace qkfoundation {
namespace testsupport {

// A fixture whose tests each run inside their own autorelease pool.
class PoolTest : public ::testing::Test {
 protected:
  void SetUp() override { pool_ = base::IQKAutoReleasePool::Create(); }
  void TearDown() override { pool_->Dispose(); }

 private:
  base::IQKAutoReleasePool *pool_ = nullptr;
};

}  // namespace testsupport
}  // namespace qkfoundation
