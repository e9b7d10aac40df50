/*
 * Covers the life of counted objects and the memory beneath them: retain and release, immortal
 * objects, the special forms of `new`, and the two shared allocators. Single-threaded tests fix
 * the counts and the failure behaviour first. The later ones repeat counting and first use from
 * several threads at once, where a lost update would show up as a wrong count, a second
 * destruction or a second instance. Probe and DestructionLog make destructions visible, and
 * ScopedPool catches objects that are autoreleased along the way.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "CoreTestSupport.h"
#include "base/IQKAllocator.h"
#include "base/Malloc.h"
#include "base/QKExceptions.h"
#include "base/QKMalloc.h"
#include "base/QKStaticInstance.h"
#include "base/VMAlloc.h"
#include "data/IQKString.h"
#include "data/QKStringLiteral.h"

namespace qkfoundation {
namespace coretest {
namespace {

using base::IQKAllocator;
using base::QKOutOfMemory;
using base::QKUnsupportedOperation;

std::string Text(data::IQKString *s) {
  return s ? s->UTF8String() : "<null>";
}

class Plain : public IQKType {
 public:
  // The value is not zero, so a test can tell a constructed object from cleared memory.
  int field = 7;
};

// An object big enough to tell the zero-filled form from the plain one.
class Trailing : public IQKType {
 public:
  // `this + 1` is the first byte behind the object. It may be read just for objects made with
  // extra bytes, as in the zero-filled form.
  unsigned char *Extra() { return reinterpret_cast<unsigned char *>(this + 1); }
};

TEST(ObjectModel, NullFormsDoNothing) {
  ScopedPool pool;
  // The static forms take the object as an argument, which is what makes null allowed: a member
  // call through a null pointer would be undefined.
  Plain *none = nullptr;
  EXPECT_EQ(IQKType::Retain(none), nullptr);
  EXPECT_EQ(IQKType::AutoRelease(none), nullptr);
  IQKType::Release(none);
  EXPECT_EQ(IQKType::RetainCount(none), 0);
  // "<nullptr>" comes from ClassName() itself. The helper would have printed "<null>" had no
  // string come back.
  EXPECT_EQ(Text(IQKType::ClassName(none)), "<nullptr>");
}

TEST(ObjectModel, OneReleaseFreesANewObject) {
  DestructionLog log;
  auto *probe = new Probe(log, 1);
  // A new object already counts its creator, so one Release() without any Retain() destroys it.
  EXPECT_EQ(probe->RetainCount(), 1);
  probe->Retain();
  EXPECT_EQ(probe->RetainCount(), 2);
  probe->Release();
  EXPECT_EQ(log.Count(), 0u);
  probe->Release();
  EXPECT_EQ(log.Ids(), std::vector<int>{1});
}

TEST(ObjectModel, ImmortalObjectIgnoresCounting) {
  ScopedPool pool;
  // The object lives in a static, suitably aligned buffer and not on the heap, so nothing may ever
  // free it.
  alignas(Plain) static unsigned char buffer[sizeof(Plain)];
  static Plain *immortal = base::QKMakeImmortal<Plain>(buffer);
  for (int i = 0; i < 5; ++i) immortal->Retain();
  // Ten releases against five retains would destroy a counted object. Here they leave no trace,
  // and the count reads 666 regardless.
  for (int i = 0; i < 10; ++i) immortal->Release();
  immortal->AutoRelease();
  EXPECT_EQ(immortal->RetainCount(), 666);
  EXPECT_TRUE(immortal->IsImmortal());
  // AutoRelease() did not even make an entry in the pool.
  EXPECT_EQ(base::IQKAutoReleasePool::Count(), 0);
  EXPECT_EQ(immortal->field, 7);
}

TEST(ObjectModel, IdentityEqualityAndAddressHash) {
  base::QKRef<Plain> a = base::QKAdopt(new Plain);
  base::QKRef<Plain> b = base::QKAdopt(new Plain);
  EXPECT_TRUE(a->Equals(a));
  EXPECT_FALSE(a->Equals(b));
  EXPECT_FALSE(a->Equals(nullptr));
  const auto address = reinterpret_cast<uint64_t>(a.Get());
  // The hash folds the upper half of the address onto the lower one: 0x00007f0012345678 gives
  // 0x12345678 ^ 0x00007f00 = 0x12342978.
  EXPECT_EQ(a->Hash(), uint32_t(address) ^ uint32_t(address >> 32));
}

TEST(ObjectModel, ClassNameAndDescription) {
  ScopedPool pool;
  base::QKRef<Plain> plain = base::QKAdopt(new Plain);
  EXPECT_EQ(Text(plain->ClassName()), "qkfoundation::coretest::(anonymous namespace)::Plain");
  char expected[128];  // glibc prints %p as the formatter prints %#p
  snprintf(expected, sizeof expected, "<%s %p>", Text(plain->ClassName()).c_str(),
           static_cast<void *>(plain.Get()));
  EXPECT_EQ(Text(plain->ToString()), expected);
  EXPECT_EQ(Text(QK_LITERAL("abc")->ClassName()), "qkfoundation::impl::QKLiteral");
}

TEST(ObjectModel, ZeroFilledFormClearsTrailingBytes) {
  // The 64 are bytes in addition to the object, and they must be zero although no constructor
  // touches them.
  auto *object = new (64, base::zerofill) Trailing;
  for (int i = 0; i < 64; ++i) ASSERT_EQ(object->Extra()[i], 0) << i;
  EXPECT_EQ(object->RetainCount(), 1);
  object->Release();
}

TEST(ObjectModel, ZeroFilledFormRefusesWrappingSize) {
  // Adding the object's size to SIZE_MAX - 4 wraps round to a small number. Allocating that would
  // succeed and leave far too small a block, so the sum must be checked first. The second size
  // does not wrap but is more than the heap can give.
  EXPECT_THROW(new (SIZE_MAX - 4, base::zerofill) Trailing, QKOutOfMemory);
  EXPECT_THROW(new (SIZE_MAX / 2, base::zerofill) Trailing, QKOutOfMemory);
}

TEST(ObjectModel, HeapBlockFormOwnsTheBlock) {
  void *block = base::QKMalloc::Malloc(sizeof(Plain));
  // The object is built inside the given block and takes it over: its last Release() frees the
  // memory, so the test must not free the block itself.
  auto *object = new (block, base::mallocblock) Plain;
  EXPECT_EQ(static_cast<void *>(object), block);
  EXPECT_EQ(object->RetainCount(), 1);
  object->Release();  // freed with free(); ASan checks the pairing
}

TEST(Allocators, MallocIsZeroFilledAndReallocZeroFrees) {
  IQKAllocator *allocator = IQKAllocator::Malloc();
  auto *block = static_cast<unsigned char *>(allocator->Allocate(100));
  for (int i = 0; i < 100; ++i) ASSERT_EQ(block[i], 0);
  // The block may move, so the old pointer is replaced by the result.
  block = static_cast<unsigned char *>(allocator->Reallocate(block, 200));
  ASSERT_NE(block, nullptr);
  // Resizing to 0 frees the block and returns null, so no Deallocate() follows.
  EXPECT_EQ(allocator->Reallocate(block, 0), nullptr);
  EXPECT_EQ(allocator->RetainCount(), 666);
  EXPECT_EQ(allocator, IQKAllocator::Malloc());
  EXPECT_NE(dynamic_cast<base::Malloc *>(allocator), nullptr);
}

TEST(Allocators, HugeRequestsThrowOutOfMemory) {
  EXPECT_THROW(base::QKMalloc::Malloc(SIZE_MAX), QKOutOfMemory);
  EXPECT_THROW(IQKAllocator::VM_Allocator()->Allocate(SIZE_MAX - 4096), QKOutOfMemory);
  void *block = base::QKMalloc::Malloc(8);
  // A failed resize throws and leaves the old block untouched and still owned by the caller.
  EXPECT_THROW(base::QKMalloc::Realloc(block, SIZE_MAX), QKOutOfMemory);
  base::QKMalloc::Free(block);  // still valid after the failed resize
}

TEST(Allocators, VMAllocIsPageAlignedAndCannotResize) {
  ScopedPool pool;
  IQKAllocator *vm = IQKAllocator::VM_Allocator();
  EXPECT_NE(dynamic_cast<base::VMAlloc *>(vm), nullptr);
  // 0x20000 is 131072 bytes, or 32 pages of 4096.
  void *block = vm->Allocate(0x20000);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 4096, 0u);
  try {
    vm->Reallocate(block, 10);
    ADD_FAILURE() << "Reallocate returned";
  } catch (QKUnsupportedOperation &e) {
    // The message is the full signature of the refusing method, so renaming it or changing its
    // parameters changes this text.
    EXPECT_EQ(Text(e.What()),
              "virtual void *qkfoundation::base::VMAlloc::Reallocate(void *, size_t)");
  }
  // The refused resize did not take the block, so it still has to be given back.
  vm->Deallocate(block);
}

TEST(ObjectModelThreads, RetainReleaseFromEightThreadsDestroysOnce) {
  DestructionLog log;
  auto *probe = new Probe(log, 42);
  constexpr int kThreads = 8;
  constexpr int kRounds = 20000;
  // Taken before any thread starts: the count is 1 + 8 = 9, so no thread can bring it to zero
  // while another still uses the probe. Were the threads to take this reference themselves, one
  // might come too late.
  for (int i = 0; i < kThreads; ++i) probe->Retain();  // one reference per thread
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([probe] {
      for (int i = 0; i < kRounds; ++i) {
        probe->Retain();
        probe->Release();
      }
      probe->Release();
    });
  }
  for (auto &thread : threads) thread.join();
  // All eight threads gave back their reference after 160000 retain and release pairs in total. An
  // update lost between threads would leave a count other than 1 or have destroyed the probe
  // early.
  EXPECT_EQ(log.Count(), 0u);
  EXPECT_EQ(probe->RetainCount(), 1);
  probe->Release();
  EXPECT_EQ(log.Ids(), std::vector<int>{42});
}

// Counts the constructions of the default instance (value 0), which happens
// once per process however often the test runs.
std::atomic<int> gDefaultBuilds{0};
class Singleton : public IQKType {
 public:
  explicit Singleton(int value = 0) : value(value) {
    // Counts default instances alone, so the instance made with value 5 does not disturb the
    // total.
    if (value == 0) ++gDefaultBuilds;
  }
  int value;
};

TEST(ObjectModelThreads, RacingFirstStaticInstanceGetsOneObject) {
  constexpr int kThreads = 8;
  std::vector<Singleton *> seen(kThreads);
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // `t` is captured by value because the loop goes on changing it. Each thread writes its own
    // element of `seen`, so no lock is needed.
    threads.emplace_back([&, t] {
      while (!go) std::this_thread::yield();
      seen[t] = QKStaticInstance<Singleton>();
    });
  }
  // The threads spin until this store, so their first calls fall as close together as possible.
  go = true;
  for (auto &thread : threads) thread.join();
  for (Singleton *s : seen) EXPECT_EQ(s, seen[0]);
  // Equal pointers alone would not show an instance that was built and thrown away by a losing
  // thread; the counter does.
  EXPECT_EQ(gDefaultBuilds.load(), 1);
  EXPECT_EQ(seen[0]->RetainCount(), 666);

  // The constructor argument is part of the template, so the value 5 has an instance of its own
  // beside the default one.
  Singleton *five = QKStaticInstance<Singleton, int, 5>();
  EXPECT_EQ(five->value, 5);
  EXPECT_NE(five, seen[0]);
  // The extra parentheses keep the macro from splitting the template arguments at their commas.
  EXPECT_EQ(five, (QKStaticInstance<Singleton, int, 5>()));
}

TEST(ObjectModelThreads, RacingFirstAllocatorCallsGetOneObject) {
  std::vector<IQKAllocator *> seen(4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back(
        [&, t] { seen[t] = t % 2 ? IQKAllocator::VM_Allocator() : IQKAllocator::Malloc(); });
  }
  for (auto &thread : threads) thread.join();
  // Threads 0 and 2 asked for the malloc allocator, 1 and 3 for the VM one. Each pair must agree,
  // and the two kinds must stay separate objects.
  EXPECT_EQ(seen[0], seen[2]);
  EXPECT_EQ(seen[1], seen[3]);
  EXPECT_NE(seen[0], seen[1]);
}

}  // namespace
}  // namespace coretest
}  // namespace qkfoundation
