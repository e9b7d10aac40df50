#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "BoolAndNumber.h"
#include "base/QKTypeMemo.h"
#include "data/IQKBool.h"
#include "data/IQKNumber.h"
#include "util/IQKCloning.h"

namespace qkfoundation {
namespace coretest {
namespace {

using base::QKFastCast;
using testsupport::BoolAndNumber;
using data::IQKBool;
using data::IQKNumber;

template <int N>
class Plain : public IQKType {};

// Every pointer of a set cast both ways, again and again, in an order that
// makes the memo forget (more classes than it keeps).
void CastAll() {
  auto *both = new BoolAndNumber();
  IQKType *objects[] = {static_cast<IQKBool *>(both), static_cast<IQKNumber *>(both),
                        new Plain<1>(),              new Plain<2>(),
                        new Plain<3>(),              new Plain<4>(),
                        new Plain<5>(),              IQKNumber::Int(3),
                        IQKBool::True()};
  for (int round = 0; round < 3; ++round) {
    for (IQKType *object : objects) {
      EXPECT_EQ(QKFastCast<IQKNumber>(object), dynamic_cast<IQKNumber *>(object));
      EXPECT_EQ(QKFastCast<IQKBool>(object), dynamic_cast<IQKBool *>(object));
      EXPECT_EQ(QKFastCast<util::IQKCloning>(object), dynamic_cast<util::IQKCloning *>(object));
    }
  }
  EXPECT_EQ(QKFastCast<IQKNumber>(objects[0]), static_cast<IQKNumber *>(both));
  EXPECT_EQ(QKFastCast<IQKBool>(objects[1]), static_cast<IQKBool *>(both));
  EXPECT_EQ(QKFastCast<IQKNumber>(nullptr), nullptr);
  for (int i = 1; i < 7; ++i) objects[i]->Release();  // the first two are one object
}

TEST(QKFastCast, GivesWhatDynamicCastGives) {
  CastAll();
}

TEST(QKFastCast, EachThreadRemembersForItself) {
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back(CastAll);
  for (std::thread &thread : threads) thread.join();
}

}  // namespace
}  // namespace coretest
}  // namespace qkfoundation
