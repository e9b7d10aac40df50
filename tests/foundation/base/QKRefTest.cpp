#include <gtest/gtest.h>

#include "CoreTestSupport.h"
#include "base/QKRef.h"
#include "data/IQKMutableString.h"
#include "data/IQKString.h"

namespace qkfoundation {
namespace coretest {
namespace {

using base::QKAdopt;
using base::QKRef;

class QKRefTest : public ::testing::Test {
 protected:
  DestructionLog log_;  // outlives the pool, whose drain logs into it
  ScopedPool pool_;
};

TEST_F(QKRefTest, AdoptTakesTheCreationReference) {
  {
    QKRef<Probe> ref = QKAdopt(new Probe(log_, 1));
    EXPECT_EQ(ref->RetainCount(), 1);
  }
  EXPECT_EQ(log_.Ids(), std::vector<int>{1});
}

TEST_F(QKRefTest, RawPointerIsRetained) {
  auto *probe = new Probe(log_, 1);
  {
    QKRef<Probe> ref(probe);
    EXPECT_EQ(probe->RetainCount(), 2);
    QKRef<Probe> copy = ref;
    EXPECT_EQ(probe->RetainCount(), 3);
    QKRef<Probe> moved = std::move(copy);
    EXPECT_EQ(copy.Get(), nullptr);
    EXPECT_EQ(probe->RetainCount(), 3);
    QKRef<IQKType> base = moved;  // converting copy retains
    EXPECT_EQ(probe->RetainCount(), 4);
  }
  EXPECT_EQ(probe->RetainCount(), 1);
  probe->Release();
  EXPECT_EQ(log_.Count(), 1u);
}

TEST_F(QKRefTest, NullAndSameAssignmentChangeNothing) {
  QKRef<Probe> empty(static_cast<Probe *>(nullptr));
  EXPECT_FALSE(empty);
  QKRef<Probe> ref = QKAdopt(new Probe(log_, 1));
  ref = ref.Get();
  ref = ref;
  EXPECT_EQ(ref->RetainCount(), 1);
  EXPECT_EQ(base::IQKAutoReleasePool::Count(), 0);
}

TEST_F(QKRefTest, ReassignmentAutoreleasesTheOldReferent) {
  auto *pool = base::IQKAutoReleasePool::Create();  // nested, so its drain is observable
  QKRef<Probe> ref = QKAdopt(new Probe(log_, 1));
  Probe *old = ref.Get();
  ref = QKAdopt(new Probe(log_, 2));
  EXPECT_TRUE(base::IQKAutoReleasePool::Contains(old));
  EXPECT_EQ(log_.Count(), 0u);  // still valid until the pool drains
  ref = nullptr;
  EXPECT_EQ(log_.Count(), 0u);
  pool->Dispose();
  EXPECT_EQ(log_.Ids(), (std::vector<int>{1, 2}));
}

TEST_F(QKRefTest, AutoReleaseAndDetachEmptyTheHolder) {
  QKRef<Probe> ref = QKAdopt(new Probe(log_, 1));
  Probe *pooled = ref.AutoRelease();
  EXPECT_FALSE(ref);
  EXPECT_TRUE(base::IQKAutoReleasePool::Contains(pooled));
  QKRef<Probe> other = QKAdopt(new Probe(log_, 2));
  Probe *owned = other.Detach();
  EXPECT_EQ(owned->RetainCount(), 1);
  owned->Release();
  EXPECT_EQ(log_.Ids(), std::vector<int>{2});
}

TEST_F(QKRefTest, StringHoldersTakeCopies) {
  static const unsigned short kText[] = {'a', 'b', 0};
  // An immutable string: Copy() is the same object with one more reference.
  QKRef<data::IQKString> created = data::IQKString::Create(kText);
  QKRef<data::IQKString> held(created.Get());
  EXPECT_EQ(held.Get(), created.Get());
  EXPECT_EQ(created->RetainCount(), 2);

  // A mutable string: the holder keeps an immutable snapshot.
  QKRef<data::IQKMutableString> text = data::IQKMutableString::Create(0);
  text->Append(kText);
  QKRef<data::IQKString> snapshot(text.Get());
  EXPECT_NE(static_cast<data::IQKString *>(snapshot.Get()), text.Get());
  EXPECT_EQ(text->RetainCount(), 1);
  text->Append(kText);
  EXPECT_EQ(snapshot->Length(), 2);
  EXPECT_EQ(text->Length(), 4);

  // A holder of the mutable interface itself retains.
  QKRef<data::IQKMutableString> same(text.Get());
  EXPECT_EQ(same.Get(), text.Get());
  EXPECT_EQ(text->RetainCount(), 2);

  // Moving a mutable holder into a string holder also ends with a snapshot.
  QKRef<data::IQKString> fromMove = std::move(same);
  EXPECT_FALSE(same);
  EXPECT_NE(static_cast<data::IQKString *>(fromMove.Get()), text.Get());
  EXPECT_TRUE(fromMove->Equals(text));
}

}  // namespace
}  // namespace coretest
}  // namespace qkfoundation
