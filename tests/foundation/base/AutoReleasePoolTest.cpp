/*
 * Pins down when autoreleased objects are released and in which order: across the blocks of one
 * pool, across nested pools, at a dispose and at thread exit. Probes write their id to a
 * DestructionLog as they are destroyed, so the log's sequence is the drain order the tests
 * compare. Pools belong to the calling thread, so test bodies run through OnFreshThread, and what
 * happens at thread exit is read from the log after the join. The last test adds the thread's TLS
 * record, whose finalisation comes before the final drain.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "CoreTestSupport.h"
#include "base/IQKAllocator.h"
#include "base/IQKAutoReleasePool.h"
#include "base/QKExceptions.h"
#include "thread/TLS.h"

namespace qkfoundation {
namespace coretest {
namespace {

using base::IQKAutoReleasePool;

// Both ends are included, so Range(0, 126) holds 127 ids. A `last` below `first` gives an empty
// list.
std::vector<int> Range(int first, int last) {
  std::vector<int> ids;
  for (int id = first; id <= last; ++id) ids.push_back(id);
  return ids;
}

// Autoreleases a new probe when it is destroyed.
class Spawner : public IQKType {
 public:
  Spawner(DestructionLog &log, int id) : log_(log), id_(id) {}
  ~Spawner() override {
    // Logs itself first, so the log shows that the new probe was made while this destructor ran.
    log_.Add(id_);
    (new Probe(log_, id_ + 1))->AutoRelease();
    // The negative id marks the return of AutoRelease. If the probe's own positive id stands
    // before it, the probe was destroyed inside the call; if after it, the release was put off.
    log_.Add(-(id_ + 1));  // after the AutoRelease returned
  }

 private:
  DestructionLog &log_;
  int id_;
};

// Each test runs on its own thread, so it starts without pools and its
// thread's exit cannot disturb the other tests.
template <class Body>
void OnFreshThread(Body body) {
  // Bodies capture the test's locals by reference, which is sound because join() keeps the caller
  // here until the thread has ended. Thread-local destructors have run by then, so drains at
  // thread exit are in the log too.
  std::thread thread(body);
  thread.join();
}

TEST(AutoReleasePool, TheHundredTwentyEighthObjectOpensASecondBlock) {
  DestructionLog log;
  OnFreshThread([&] {
    IQKAutoReleasePool *pool = IQKAutoReleasePool::Create();
    // Ids 0 to 126 fill the first block of 127 entries, so id 127 is the first one in a second
    // block.
    for (int id = 0; id < 128; ++id) (new Probe(log, id))->AutoRelease();
    EXPECT_EQ(IQKAutoReleasePool::Count(), 128);
    pool->Dispose();
  });
  // The newer block drains first, then the full one from its oldest entry to its newest.
  std::vector<int> expected{127};
  for (int id : Range(0, 126)) expected.push_back(id);
  EXPECT_EQ(log.Ids(), expected);
}

TEST(AutoReleasePool, ManyBlocksDrainNewestBlockFirst) {
  DestructionLog log;
  OnFreshThread([&] {
    IQKAutoReleasePool *pool = IQKAutoReleasePool::Create();
    for (int id = 0; id < 300; ++id) (new Probe(log, id))->AutoRelease();
    pool->Dispose();
  });
  // 300 objects fill two blocks of 127 and leave 46: ids 0 to 126, 127 to 253 and 254 to 299.
  // Blocks drain from newest to oldest, but inside a block the oldest object goes first, so this
  // is not a plain reversal.
  std::vector<int> expected = Range(254, 299);
  for (int id : Range(127, 253)) expected.push_back(id);
  for (int id : Range(0, 126)) expected.push_back(id);
  EXPECT_EQ(log.Ids(), expected);
}

TEST(AutoReleasePool, BottomPoolIsReusedAndIdleBetweenUses) {
  DestructionLog log;
  OnFreshThread([&] {
    EXPECT_EQ(IQKAutoReleasePool::Level(), 0);
    IQKAutoReleasePool *pool = IQKAutoReleasePool::Create();
    EXPECT_EQ(IQKAutoReleasePool::Level(), 1);
    (new Probe(log, 1))->AutoRelease();
    EXPECT_EQ(IQKAutoReleasePool::Count(), 1);
    // Disposing the bottom pool empties it and takes the level to 0, but the pool stays with the
    // thread, as the equal pointer from the next Create() shows.
    pool->Dispose();
    EXPECT_EQ(log.Ids(), std::vector<int>{1});
    EXPECT_EQ(IQKAutoReleasePool::Level(), 0);
    EXPECT_EQ(IQKAutoReleasePool::Count(), 0);

    // The idle pool still takes objects and releases them at its next drain.
    (new Probe(log, 2))->AutoRelease();
    // Still just probe 1: the second one waits in the idle pool although the level is 0.
    EXPECT_EQ(log.Count(), 1u);
    EXPECT_EQ(IQKAutoReleasePool::Create(), pool);
    // Create() on an idle pool does not drain it. The object that came in between is carried over
    // and goes at the next Dispose().
    EXPECT_EQ(IQKAutoReleasePool::Count(), 1);
    pool->Dispose();
    EXPECT_EQ(log.Ids(), (std::vector<int>{1, 2}));
  });
}

TEST(AutoReleasePool, ObjectAutoreleasedDuringADrainIsReleasedAtOnce) {
  DestructionLog log;
  OnFreshThread([&] {
    IQKAutoReleasePool *pool = IQKAutoReleasePool::Create();
    (new Spawner(log, 10))->AutoRelease();
    pool->Dispose();
  });
  // The spawned probe (11) is gone before its AutoRelease returns (-11).
  EXPECT_EQ(log.Ids(), (std::vector<int>{10, 11, -11}));
}

TEST(AutoReleasePool, NestedPoolsDrainOnTheirOwn) {
  DestructionLog log;
  OnFreshThread([&] {
    IQKAutoReleasePool *bottom = IQKAutoReleasePool::Create();
    auto *outer = new Probe(log, 1);
    outer->AutoRelease();
    IQKAutoReleasePool *nested = IQKAutoReleasePool::Create();
    EXPECT_NE(nested, bottom);
    EXPECT_EQ(IQKAutoReleasePool::Level(), 2);
    (new Probe(log, 2))->AutoRelease();
    // Contains() looks at the current pool alone: `outer` sits in the bottom pool and is found
    // again once the nested one is gone.
    EXPECT_FALSE(IQKAutoReleasePool::Contains(outer));
    EXPECT_FALSE(IQKAutoReleasePool::Contains(nullptr));
    nested->Dispose();
    EXPECT_EQ(log.Ids(), std::vector<int>{2});
    EXPECT_EQ(IQKAutoReleasePool::Level(), 1);
    EXPECT_TRUE(IQKAutoReleasePool::Contains(outer));
    bottom->Dispose();
    EXPECT_EQ(log.Ids(), (std::vector<int>{2, 1}));
  });
}

// A nested pool takes over the storage of the one disposed before it; it must
// start as empty as a new one, two at once included.
TEST(AutoReleasePool, NestedPoolsMadeAgainStartEmpty) {
  DestructionLog log;
  OnFreshThread([&] {
    IQKAutoReleasePool *bottom = IQKAutoReleasePool::Create();
    std::vector<int> expected;
    // Round 1 logs 12 and then 11, round 2 logs 22 and then 21. The log grows over the rounds, so
    // an entry left over in reused storage would show up as an extra id or a wrong count.
    for (int round = 1; round <= 3; ++round) {
      IQKAutoReleasePool *outer = IQKAutoReleasePool::Create();
      EXPECT_EQ(IQKAutoReleasePool::Count(), 0);
      (new Probe(log, round * 10 + 1))->AutoRelease();
      IQKAutoReleasePool *inner = IQKAutoReleasePool::Create();
      // Bottom, outer and inner make three levels.
      EXPECT_EQ(IQKAutoReleasePool::Level(), 3);
      EXPECT_EQ(IQKAutoReleasePool::Count(), 0);
      (new Probe(log, round * 10 + 2))->AutoRelease();
      EXPECT_EQ(IQKAutoReleasePool::Count(), 1);
      inner->Dispose();
      outer->Dispose();
      expected.insert(expected.end(), {round * 10 + 2, round * 10 + 1});
      EXPECT_EQ(log.Ids(), expected);
      EXPECT_EQ(IQKAutoReleasePool::Level(), 1);
      EXPECT_EQ(IQKAutoReleasePool::Count(), 0);
    }
    bottom->Dispose();
  });
}

TEST(AutoReleasePool, DisposingTheBottomPoolDrainsNestedOnes) {
  DestructionLog log;
  OnFreshThread([&] {
    IQKAutoReleasePool *bottom = IQKAutoReleasePool::Create();
    (new Probe(log, 1))->AutoRelease();
    // The returned pointer is dropped on purpose: the thread keeps track of the pool, and
    // disposing the bottom one must reach it.
    IQKAutoReleasePool::Create();
    (new Probe(log, 2))->AutoRelease();
    IQKAutoReleasePool::Create();
    (new Probe(log, 3))->AutoRelease();
    bottom->Dispose();
    // The drain runs from the innermost pool outwards, the order that separate Dispose() calls
    // would give.
    EXPECT_EQ(log.Ids(), (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(IQKAutoReleasePool::Level(), 0);
    // After draining the nested pools as well, the bottom pool is idle and reusable as usual. The
    // second Dispose() pairs with this Create().
    EXPECT_EQ(IQKAutoReleasePool::Create(), bottom);
    bottom->Dispose();
  });
}

TEST(AutoReleasePool, ThreadExitDrainsEveryPool) {
  DestructionLog log;
  OnFreshThread([&] {
    // None of these pools is disposed by hand, so the end of the thread is what releases the three
    // probes.
    IQKAutoReleasePool::Create();
    (new Probe(log, 1))->AutoRelease();
    IQKAutoReleasePool::Create();
    (new Probe(log, 2))->AutoRelease();
    IQKAutoReleasePool::Create();
    (new Probe(log, 3))->AutoRelease();
  });
  EXPECT_EQ(log.Ids(), (std::vector<int>{3, 2, 1}));
}

TEST(AutoReleasePool, ThreadExitDrainsAnIdleBottomPool) {
  DestructionLog log;
  OnFreshThread([&] {
    // Leaves an idle pool behind at level 0. The probe goes into it and no later Create() or
    // Dispose() follows, so thread exit has to drain idle pools too.
    IQKAutoReleasePool::Create()->Dispose();
    (new Probe(log, 1))->AutoRelease();
  });
  EXPECT_EQ(log.Ids(), std::vector<int>{1});
}

TEST(AutoReleasePool, TraverseStopsWhenTheVisitorSaysSo) {
  DestructionLog log;
  OnFreshThread([&] {
    class Collect : public IQKAutoReleasePool::IVisitor {
     public:
      bool Accept(IQKType *object) override {
        seen.push_back(object);
        // The object is noted before the limit is compared, so a limit of 2 sees exactly two: 1 <
        // 2 goes on, 2 < 2 stops.
        return seen.size() < limit;
      }
      std::vector<IQKType *> seen;
      size_t limit = 1000;
    };
    IQKAutoReleasePool *pool = IQKAutoReleasePool::Create();
    std::vector<IQKType *> made;
    for (int id = 0; id < 130; ++id) made.push_back((new Probe(log, id))->AutoRelease());
    Collect all;
    IQKAutoReleasePool::Traverse(all);
    ASSERT_EQ(all.seen.size(), 130u);
    // 130 objects make one full block of 127 and one of 3. The visit starts with 127, 128 and 129,
    // so position 3 is back at the oldest object, made[0].
    EXPECT_EQ(all.seen[0], made[127]);  // newest block first
    EXPECT_EQ(all.seen[3], made[0]);
    Collect two;
    two.limit = 2;
    IQKAutoReleasePool::Traverse(two);
    EXPECT_EQ(two.seen.size(), 2u);
    // made[64] lies in the older block, so the search has to go beyond the newest one.
    EXPECT_TRUE(IQKAutoReleasePool::Contains(made[64]));
    IQKAutoReleasePool::Dump();  // DEBUG: the default log writes nothing
    pool->Dispose();
  });
  // Neither the traversals nor the dump took or dropped a reference: every probe was destroyed
  // once, by the drain.
  EXPECT_EQ(log.Count(), 130u);
}

TEST(AutoReleasePool, TempMemoryLivesUntilTheDrain) {
  OnFreshThread([] {
    IQKAutoReleasePool *pool = IQKAutoReleasePool::Create();
    auto *block = static_cast<unsigned char *>(
        IQKAutoReleasePool::TempMemory(64, base::IQKAllocator::Malloc()));
    // The memory arrives zero-filled, and it takes up one pool entry just like an object.
    for (int i = 0; i < 64; ++i) ASSERT_EQ(block[i], 0);
    block[63] = 1;
    EXPECT_EQ(IQKAutoReleasePool::Count(), 1);
    EXPECT_THROW(IQKAutoReleasePool::TempMemory(8, nullptr), base::QKNullPtr);
    pool->Dispose();  // frees the block; ASan reports a leak otherwise
  });
}

TEST(AutoReleasePool, NoPoolLeaksTheObjectAndSaysSo) {
  DestructionLog log;
  Probe *probe = new Probe(log, 1);
  std::string output;
  OnFreshThread([&] {
    testing::internal::CaptureStderr();
    // AutoRelease() hands its object back even without a pool, so chained calls keep working.
    EXPECT_EQ(probe->AutoRelease(), probe);
    output = testing::internal::GetCapturedStderr();
  });
  EXPECT_NE(output.find(" : ERROR *** IQKAutoReleasePool: Object 0x"), std::string::npos) << output;
  EXPECT_NE(output.find(" of class qkfoundation::coretest::Probe autoreleased with no pool in "
                        "place - just leaking\n"),
            std::string::npos)
      << output;
  // The reference stays with the object, since nothing took it over. The test gives it back itself
  // below, or the probe would really leak.
  EXPECT_EQ(probe->RetainCount(), 1);
  EXPECT_EQ(log.Count(), 0u);
  probe->Release();
}

TEST(AutoReleasePoolDeathTest, NoPoolLineSurvivesAClosedStandardError) {
  // The threadsafe style starts the test program afresh for the child instead of going on from a
  // bare fork, which matters because the statement starts a thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::thread thread([] {
          // Closes the descriptor in the child process alone, so the parent's output is untouched.
          close(STDERR_FILENO);
          DestructionLog log;
          Probe *probe = new Probe(log, 1);
          probe->AutoRelease();
          probe->AutoRelease();
          // AutoRelease() without a pool leaves the count at 1, however often it is called, so
          // this one Release() destroys the probe.
          probe->Release();
        });
        thread.join();
        _exit(0);
      },
      testing::ExitedWithCode(0), "");
}

// Stands in the thread field of the TLS record and notes its finalisation.
class ThreadField : public thread::TLS::Base {
 public:
  explicit ThreadField(DestructionLog &log) : log_(log) {}
  void TlsFinalize() override {
    // The pool is still there while the thread object is finalised.
    (new Probe(log_, 100))->AutoRelease();
    // Logged after the AutoRelease above, yet 99 comes before 100 in the result: probe 100 went
    // into the pool and waits for the drain.
    log_.Add(99);
    delete this;
  }

 private:
  DestructionLog &log_;
};

TEST(TLSRecord, OnePerThreadAndFinalisedAtExit) {
  DestructionLog log;
  thread::TLS *mine = thread::TLS::Get();
  EXPECT_EQ(mine, thread::TLS::Get());
  thread::TLS *theirs = nullptr;
  OnFreshThread([&] {
    theirs = thread::TLS::Get();
    EXPECT_EQ(theirs->pool, nullptr);
    EXPECT_EQ(theirs->thread, nullptr);
    // The record calls TlsFinalize() at thread exit and the field deletes itself there, so it must
    // come from `new` and nobody else may delete it.
    theirs->thread = new ThreadField(log);
    IQKAutoReleasePool::Create();
    (new Probe(log, 1))->AutoRelease();
  });
  // The other thread has ended, so its record is compared by address and not read.
  EXPECT_NE(theirs, mine);
  // Thread exit finalises the thread field first (99), then drains the pool from its oldest entry:
  // probe 1, then the late probe 100.
  EXPECT_EQ(log.Ids(), (std::vector<int>{99, 1, 100}));
}

}  // namespace
}  // namespace coretest
}  // namespace qkfoundation
