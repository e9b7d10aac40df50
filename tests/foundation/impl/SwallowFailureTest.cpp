// The quiet step of a clean-up path: failures of the family and standard
// exceptions stop there, anything else goes on to the caller.

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "PoolTest.h"
#include "base/QKExceptions.h"
#include "impl/QKSwallowFailure.h"

namespace qkfoundation {
namespace {

using impl::QKSwallowFailure;

class SwallowFailureTest : public testsupport::PoolTest {};

TEST_F(SwallowFailureTest, FamilyAndStandardFailuresStopHere) {
  const std::function<void()> failures[] = {
      [] { base::QKIllegalState::Throw("closing failed"); },
      [] { base::QKNullPtr::Throw(); },
      [] { throw std::runtime_error("closing failed"); },
      [] { throw std::bad_alloc(); },
  };
  for (const auto &failure : failures) {
    bool ran = false;
    EXPECT_NO_THROW(QKSwallowFailure([&] {
      ran = true;
      failure();
    }));
    EXPECT_TRUE(ran);
  }
}

TEST_F(SwallowFailureTest, OtherExceptionsReachTheCaller) {
  EXPECT_THROW(QKSwallowFailure([] { throw 7; }), int);
}

TEST_F(SwallowFailureTest, TheStepRunsOnceWhenItSucceeds) {
  int runs = 0;
  QKSwallowFailure([&] { ++runs; });
  EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace qkfoundation
