/*
 * Checks the IQKData kind that wraps a block instead of copying it: ownership, refused arguments,
 * equality, hash, range reads and description. Most tests get their data from Counting, which
 * fills a block of the Malloc allocator and passes it to CreateWrapper; from then on the wrapper
 * alone gives it back. The ownership test uses a counting allocator instead, so that each return
 * can be seen.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "PoolTest.h"
#include "base/IQKAllocator.h"
#include "base/QKExceptions.h"
#include "base/QKMalloc.h"
#include "data/DataWrapper.h"
#include "data/IQKData.h"
#include "data/IQKString.h"

namespace qkfoundation {
namespace coretest {
namespace {

using base::QKRef;
using data::IQKData;

// Counts the blocks given back through it.
class CountingAllocator : public base::IQKAllocator {
 public:
  void *Allocate(std::size_t size) override { return base::QKMalloc::Malloc(size); }
  void Deallocate(void *block) override {
    ++returned;
    base::QKMalloc::Free(block);
  }
  void *Reallocate(void *block, std::size_t size) override {
    return base::QKMalloc::Realloc(block, size);
  }
  // Counts calls to Deallocate, including one for a null block.
  int returned = 0;
};

// Bytes 0, 1, 2 ... n-1 in a block of the Malloc allocator, wrapped.
QKRef<IQKData> Counting(std::size_t n) {
  auto *bytes = static_cast<uint8_t *>(base::IQKAllocator::Malloc()->Allocate(n));
  // Values start at 1: Counting(4) holds 1, 2, 3, 4, which the range and hash checks below rely
  // on.
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i + 1);
  return IQKData::CreateWrapper(bytes, n, base::IQKAllocator::Malloc());
}

class DataWrapperTest : public testsupport::PoolTest {};

TEST_F(DataWrapperTest, GivesTheBlockBackToItsAllocator) {
  QKRef<CountingAllocator> allocator = base::QKAdopt(new CountingAllocator);
  {
    void *bytes = allocator->Allocate(10);
    QKRef<IQKData> data = IQKData::CreateWrapper(bytes, 10, allocator);
    EXPECT_EQ(data->BytePtr(), bytes);
    EXPECT_EQ(data->Length(), 10u);
    // One reference is the test's, the other the wrapper's, which keeps the allocator alive until
    // the block is back.
    EXPECT_EQ(allocator->RetainCount(), 2);
    EXPECT_EQ(data->Copy(), data.Get());
    // Without this the wrapper would outlive the scope and the allocator would see no block
    // returned.
    data->Release();  // the reference Copy() handed out
  }
  EXPECT_EQ(allocator->returned, 1);
  EXPECT_EQ(allocator->RetainCount(), 1);
  { QKRef<IQKData> empty = IQKData::CreateWrapper(nullptr, 0, allocator); }
  EXPECT_EQ(allocator->returned, 2);  // also for a length of 0
}

TEST_F(DataWrapperTest, RefusesBadBlocks) {
  // Static bytes never came from an allocator, so a refused call must leave them alone; giving
  // them to the Malloc allocator would free memory it never handed out.
  static const char kBytes[] = "abc";
  EXPECT_THROW(IQKData::CreateWrapper(nullptr, 5, base::IQKAllocator::Malloc()), base::QKNullPtr);
  EXPECT_THROW(IQKData::CreateWrapper(kBytes, 3, nullptr), base::QKNullPtr);
  try {
    // As a signed number SIZE_MAX is -1, hence the message below.
    IQKData::CreateWrapper(kBytes, SIZE_MAX, base::IQKAllocator::Malloc());
    ADD_FAILURE() << "no exception";
  } catch (base::QKIllegalArgument &e) {
    EXPECT_STREQ(e.What()->UTF8String(), "length < 0");
  }
}

TEST_F(DataWrapperTest, EqualityIsByteWiseAndHashReadsSixteenBytes) {
  QKRef<IQKData> a = Counting(20);
  QKRef<IQKData> b = Counting(20);
  QKRef<IQKData> shorter = Counting(19);
  EXPECT_TRUE(a->Equals(b));
  EXPECT_FALSE(a->Equals(shorter));
  EXPECT_FALSE(a->Equals(nullptr));
  EXPECT_FALSE(a->Equals(data::IQKString::String()));
  EXPECT_EQ(a->Hash(), b->Hash());
  EXPECT_EQ(a->Hash(), shorter->Hash());  // the same first 16 bytes
  // The bytes are ordinary heap memory, so writing through the cast is allowed. Index 19 is past
  // the hashed 16, so only equality notices.
  const_cast<uint8_t *>(b->BytePtr())[19] = 0;
  EXPECT_FALSE(a->Equals(b));
  EXPECT_EQ(a->Hash(), b->Hash());
  EXPECT_EQ(Counting(0)->Hash(), 0u);
  // ELF hash of 01 02: (1 << 4) + 2.
  EXPECT_EQ(Counting(2)->Hash(), 18u);
}

TEST_F(DataWrapperTest, GetBytesChecksTheRange) {
  QKRef<IQKData> data = Counting(4);
  uint8_t out[4] = {};
  // The range applies to the source only: bytes 2 and 3 land at out[0] and out[1].
  data->GetBytes(out, util::QKRange{1, 2});
  EXPECT_EQ(out[0], 2);
  EXPECT_EQ(out[1], 3);
  data->GetBytes(out);
  EXPECT_EQ(out[3], 4);
  try {
    // The range ends at 2 + 3 = 5, one past the length 4, and the message names that end.
    data->GetBytes(out, util::QKRange{2, 3});
    ADD_FAILURE() << "no exception";
  } catch (base::QKOutOfRange &e) {
    EXPECT_STREQ(e.What()->UTF8String(), "Index out of bounds 5  [0:4]");
  }
  EXPECT_THROW(data->GetBytes(nullptr, util::QKRange{0, 1}), base::QKNullPtr);
  // An empty range at the end writes nothing, so a null destination is accepted.
  EXPECT_NO_THROW(data->GetBytes(nullptr, util::QKRange{4, 0}));
}

TEST_F(DataWrapperTest, DescriptionShowsLengthAndBytes) {
  auto describe = [](IQKData *data) {
    std::string text = data->ToString()->UTF8String();
    // Drops everything through the first '>', because the address before it changes between runs.
    // Were there no '>', npos + 1 would be 0 and the whole text would be compared.
    return text.substr(text.find('>') + 1);
  };
  // The temporary holder lives until the end of the full expression, so the raw pointer stays
  // valid inside describe.
  EXPECT_EQ(describe(Counting(3)), " { length = 3, bytes = 0x010203}");
  EXPECT_EQ(describe(Counting(24)),
            " { length = 24, bytes = 0x0102030405060708090a0b0c0d0e0f10 ... 1112131415161718}");
  EXPECT_EQ(describe(Counting(0)), " { length = 0, bytes = 0x}");
  std::string full = Counting(1)->ToString()->UTF8String();
  EXPECT_EQ(full.rfind("<qkfoundation::data::DataWrapper 0x", 0), 0u) << full;
}

TEST_F(DataWrapperTest, WrapIsAutoreleased) {
  void *bytes = base::IQKAllocator::Malloc()->Allocate(8);
  IQKData *data = IQKData::Wrap(bytes, 8, base::IQKAllocator::Malloc());
  EXPECT_TRUE(base::IQKAutoReleasePool::Contains(data));
  // The pool's pending release accounts for the single reference, so the test must not release the
  // data itself.
  EXPECT_EQ(data->RetainCount(), 1);
}

}  // namespace
}  // namespace coretest
}  // namespace qkfoundation
