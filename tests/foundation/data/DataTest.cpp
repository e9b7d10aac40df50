/*
 * Checks how IQKData stores, shares, compares and describes bytes, and who gives a block back.
 * Copies made by Data and Create live inside the object below kLargeCopy and in a page-aligned
 * wrapper from that size on; Wrap and CreateWrapper take over a block the caller already has, and
 * QKDataBuilder lets the caller fill a block that then becomes the data. Create results sit in
 * QKRef holders, while the raw results of Data, Wrap, SubData and ToData are never released by
 * hand. Two small allocators stand behind wrapped blocks so that the tests can unmap pages or
 * record what comes back.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ValueTestSupport.h"
#include "base/IQKAllocator.h"
#include "base/QKExceptions.h"
#include "base/QKMalloc.h"
#include "data/Data.h"
#include "data/DataWrapper.h"
#include "data/IQKData.h"
#include "data/IQKMutableList.h"
#include "data/IQKMutableMap.h"
#include "impl/QKDataBuilder.h"

namespace qkfoundation {
namespace valuetest {
namespace {

using base::QKRef;
using data::IQKData;

// Bytes 1, 2, 3 ... (wrapping at 256).
std::vector<uint8_t> Counting(std::size_t n) {
  std::vector<uint8_t> bytes(n);
  // Index 0 holds 1, so a byte's value tells its position: index 254 holds 255, and index 255
  // wraps to 0.
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i + 1);
  return bytes;
}

class DataTest : public PoolTest {};

TEST_F(DataTest, CopiesBelowTheLargeBoundaryLiveInTheObject) {
  for (std::size_t n : {std::size_t{0}, std::size_t{1}, IQKData::kLargeCopy - 1}) {
    const std::vector<uint8_t> bytes = Counting(n);
    IQKData *copy = IQKData::Data(bytes.data(), n);
    ASSERT_NE(dynamic_cast<data::Data *>(copy), nullptr) << n;
    EXPECT_EQ(copy->Length(), n);
    // The bytes must start right behind the object itself, which shows that header and content
    // share one allocation.
    EXPECT_EQ(copy->BytePtr(), reinterpret_cast<const uint8_t *>(copy) + sizeof(data::Data));
    // An empty vector may give a null data(), which memcmp must not be handed even for zero bytes,
    // so length 0 skips the comparison.
    EXPECT_EQ(0, n ? std::memcmp(copy->BytePtr(), bytes.data(), n) : 0);
  }
}

TEST_F(DataTest, CopiesFromTheLargeBoundaryArePageAligned) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  // The boundary is inclusive: kLargeCopy itself already yields a DataWrapper, and one byte less
  // (the test above) still yields a Data.
  for (std::size_t n : {IQKData::kLargeCopy, IQKData::kLargeCopy + 1}) {
    const std::vector<uint8_t> bytes = Counting(n);
    QKRef<IQKData> copy = IQKData::Create(bytes.data(), n);
    ASSERT_NE(dynamic_cast<data::DataWrapper *>(copy.Get()), nullptr) << n;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(copy->BytePtr()) % page, 0u);
    EXPECT_EQ(copy->Length(), n);
    EXPECT_EQ(0, std::memcmp(copy->BytePtr(), bytes.data(), n));
    EXPECT_EQ(copy->RetainCount(), 1);
  }
}

TEST_F(DataTest, RefusesBadBlocks) {
  // A null block is fine as long as the length is 0; with any bytes to read it is refused.
  EXPECT_EQ(IQKData::Data(nullptr, 0)->Length(), 0u);
  EXPECT_THROW(IQKData::Data(nullptr, 5), base::QKNullPtr);
  const uint8_t byte = 7;
  // SIZE_MAX read as a signed number is -1, hence the message. Only one byte exists behind the
  // pointer, so the length has to be refused before anything is copied.
  EXPECT_EQ(ThrownMessage<base::QKIllegalArgument>([&] { IQKData::Create(&byte, SIZE_MAX); }),
            "length < 0");
}

TEST_F(DataTest, CopyOfImmutableDataIsTheSameObject) {
  const std::vector<uint8_t> bytes = Counting(5);
  IQKData *data = IQKData::Data(bytes.data(), 5);
  // Copy() hands out a reference the caller owns, so it is adopted; a plain QKRef would retain
  // once more and the count below would be 3.
  QKRef<IQKData> copy = base::QKAdopt(data->Copy());
  EXPECT_EQ(copy.Get(), data);
  EXPECT_EQ(data->RetainCount(), 2);
}

TEST_F(DataTest, DefaultCopyMakesNewBytes) {
  // A kind that keeps IQKData's own Copy (like a mapped file region).
  class Borrowed : public IQKData {
   public:
    explicit Borrowed(const std::vector<uint8_t> &bytes) : bytes_(bytes) {}
    // The qualified call runs the base class's body directly; an unqualified Copy() would come
    // straight back here and recurse without end.
    IQKData *Copy() override { return IQKData::Copy(); }
    const uint8_t *BytePtr() override { return bytes_.data(); }
    uint64_t Length() override { return bytes_.size(); }

   private:
    // Only a reference is kept, so the vector must outlive the object; the test declares it first
    // for that reason.
    const std::vector<uint8_t> &bytes_;
  };
  const std::vector<uint8_t> bytes = Counting(4);
  QKRef<IQKData> borrowed = base::QKAdopt<IQKData>(new Borrowed(bytes));
  QKRef<IQKData> copy = base::QKAdopt(borrowed->Copy());
  EXPECT_NE(copy.Get(), borrowed.Get());
  EXPECT_NE(copy->BytePtr(), bytes.data());
  EXPECT_TRUE(copy->Equals(borrowed));
  EXPECT_NE(dynamic_cast<data::Data *>(copy.Get()), nullptr);
}

TEST_F(DataTest, SubDataChecksItsRange) {
  const std::vector<uint8_t> bytes = Counting(4);
  IQKData *data = IQKData::Data(bytes.data(), 4);
  // A range is a start and a length: {1, 2} covers indexes 1 and 2, which hold the values 2 and 3.
  IQKData *middle = data->SubData(util::QKRange{1, 2});
  EXPECT_EQ(middle->Length(), 2u);
  EXPECT_EQ(middle->BytePtr()[0], 2);
  EXPECT_EQ(middle->BytePtr()[1], 3);
  // An empty range may start at the very end, index 4 of 4.
  EXPECT_EQ(data->SubData(util::QKRange{4, 0})->Length(), 0u);
  // The message reports the end of the range, 2 + 3 = 5, against the length 4.
  EXPECT_EQ(ThrownMessage<base::QKOutOfRange>([&] {
              data->SubData(util::QKRange{2, 3});
            }),
            "Index out of bounds 5  [0:4]");
  // UINT64_MAX + 1 wraps to 0, so a check that merely compared the sum with the length would let
  // this range through.
  EXPECT_THROW(data->SubData(util::QKRange{UINT64_MAX, 1}), base::QKOutOfRange);
}

TEST_F(DataTest, CopiesAndWrappersCompareByBytes) {
  const std::vector<uint8_t> bytes = Counting(20);
  IQKData *copy = IQKData::Data(bytes.data(), 20);
  void *block = base::IQKAllocator::Malloc()->Allocate(20);
  std::memcpy(block, bytes.data(), 20);
  // The wrapper takes over the block and needs the allocator it came from, since that is where the
  // block goes back.
  IQKData *wrapper = IQKData::Wrap(block, 20, base::IQKAllocator::Malloc());
  EXPECT_TRUE(copy->Equals(wrapper));
  EXPECT_TRUE(wrapper->Equals(copy));
  // Equal objects must hash alike even when their classes differ, or a map could miss a key held
  // in the other form.
  EXPECT_EQ(copy->Hash(), wrapper->Hash());
  // Only the first 16 bytes are hashed.
  std::vector<uint8_t> changedTail = bytes;
  // Index 19 held 20 and lies beyond the hashed part, so equality changes while the hash stays.
  changedTail[19] = 0;
  IQKData *other = IQKData::Data(changedTail.data(), 20);
  EXPECT_FALSE(copy->Equals(other));
  EXPECT_EQ(copy->Hash(), other->Hash());
}

// The expected text starts after the object's address, which differs from run to run.
struct DescribeCase {
  std::size_t length;
  const char *text;
};

class DataDescribeTest : public PoolTest, public ::testing::WithParamInterface<DescribeCase> {};

TEST_P(DataDescribeTest, ShowsLengthAndBytes) {
  const std::vector<uint8_t> bytes = Counting(GetParam().length);
  IQKData *data = IQKData::Data(bytes.data(), bytes.size());
  EXPECT_EQ(DescribedAfterAddress(data), GetParam().text);
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(Described(data).rfind("<qkfoundation::data::Data 0x", 0), 0u) << Described(data);
}

// Up to 23 bytes are shown in full. From 24 on the text has the first 16 and the last 8 around the
// dots; at exactly 24 the two parts meet, so nothing is left out yet.
INSTANTIATE_TEST_SUITE_P(
    Lengths, DataDescribeTest,
    ::testing::Values(
        DescribeCase{0, " { length = 0, bytes = 0x}"},
        DescribeCase{3, " { length = 3, bytes = 0x010203}"},
        DescribeCase{23,
                     " { length = 23, bytes = 0x0102030405060708090a0b0c0d0e0f1011121314151617}"},
        DescribeCase{24,
                     " { length = 24, bytes = 0x0102030405060708090a0b0c0d0e0f10 ... "
                     "1112131415161718}"}));

// Gives back the pages of a sparse mapping.
class UnmappingAllocator : public base::IQKAllocator {
 public:
  // munmap needs the length of the mapping, which Deallocate is not told, so it is fixed here and
  // one allocator fits one mapping.
  explicit UnmappingAllocator(std::size_t length) : length_(length) {}
  void *Allocate(std::size_t) override { return nullptr; }
  void Deallocate(void *block) override { munmap(block, length_); }
  void *Reallocate(void *, std::size_t) override { return nullptr; }

 private:
  std::size_t length_;
};

TEST_F(DataTest, DescriptionShowsLengthsBeyond32Bits) {
  // The length is 4294967296 + 5; cut to 32 bits it would be described as 5.
  const std::size_t length = (std::size_t{1} << 32) + 5;
  void *pages =
      mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  // Address space limits can make the mapping fail, which says nothing about the description, so
  // the test is skipped.
  if (pages == MAP_FAILED) GTEST_SKIP() << "no room for a 4 GiB sparse mapping";
  QKRef<base::IQKAllocator> unmapper = base::QKAdopt(new UnmappingAllocator(length));
  QKRef<IQKData> huge = IQKData::CreateWrapper(pages, length, unmapper);
  // Untouched anonymous pages read as zeros, so both the head and the tail are all 00.
  EXPECT_EQ(DescribedAfterAddress(huge),
            " { length = 4294967301, bytes = 0x0000000000000000"
            "0000000000000000 ... 0000000000000000}");
}

// Counts the blocks that come back through it.
class CountingAllocator : public base::IQKAllocator {
 public:
  void *Allocate(std::size_t size) override { return base::QKMalloc::Malloc(size); }
  void Deallocate(void *block) override {
    // The address is noted before the block is freed and is later only compared, never followed.
    returned.push_back(block);
    base::QKMalloc::Free(block);
  }
  void *Reallocate(void *block, std::size_t size) override {
    return base::QKMalloc::Realloc(block, size);
  }
  std::vector<void *> returned;
};

TEST_F(DataTest, WrappedBytesComeBackOnceAfterEveryHolder) {
  QKRef<CountingAllocator> allocator = base::QKAdopt(new CountingAllocator);
  void *block = allocator->Allocate(32);
  {
    QKRef<IQKData> wrapper = IQKData::CreateWrapper(block, 32, allocator);
    QKRef<IQKData> copy = wrapper;  // an immutable copy is the same object
    auto list = data::IQKMutableList::Create(0);
    list->Add(wrapper);
    auto map = data::IQKMutableMap::Create(0);
    map->Set(wrapper, wrapper);
    // The five references are wrapper, copy, the list's element, and the map's key and value,
    // which count separately.
    EXPECT_EQ(wrapper->RetainCount(), 5);
  }
  // An ASSERT, because the next line indexes the vector and must not run when it is empty.
  ASSERT_EQ(allocator->returned.size(), 1u);
  EXPECT_EQ(allocator->returned[0], block);
  // The wrapper held its own reference to the allocator and has dropped it along with the block.
  EXPECT_EQ(allocator->RetainCount(), 1);
}

TEST_F(DataTest, BuilderTurnsItsBlockIntoData) {
  impl::QKDataBuilder builder(8);
  EXPECT_EQ(builder.Capacity(), 8u);
  uint8_t *bytes = builder.Bytes();
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(0xA0 + i);
  // The length may be smaller than the capacity: 5 of the 8 bytes become the data, at the address
  // where they were written, so nothing is copied.
  IQKData *data = builder.ToData(5);
  EXPECT_EQ(data->Length(), 5u);
  EXPECT_EQ(data->BytePtr(), bytes);
  EXPECT_EQ(data->BytePtr()[4], 0xA4);
  EXPECT_NE(dynamic_cast<data::Data *>(data), nullptr);
  // The block now belongs to the data. The builder is left empty, and asking it a second time is
  // an illegal state, not a second owner.
  EXPECT_EQ(builder.Bytes(), nullptr);
  EXPECT_THROW(builder.ToData(1), base::QKIllegalState);
}

TEST_F(DataTest, BuilderAcceptsItsCapacityAndNoMore) {
  impl::QKDataBuilder full(4);
  std::memcpy(full.Bytes(), "wxyz", 4);
  QKRef<IQKData> data = full.CreateData(4);
  EXPECT_EQ(data->RetainCount(), 1);
  EXPECT_EQ(0, std::memcmp(data->BytePtr(), "wxyz", 4));

  impl::QKDataBuilder tooShort(4);
  // The printed upper bound is exclusive here: a capacity of 4 allows the lengths 0 to 4 and shows
  // as 5, whereas SubData prints the length itself.
  EXPECT_EQ(ThrownMessage<base::QKOutOfRange>([&] { tooShort.ToData(5); }),
            "Index out of bounds 5  [0:5]");
  EXPECT_NE(tooShort.Bytes(), nullptr);  // still owned, freed with the builder
}

}  // namespace
}  // namespace valuetest
}  // namespace qkfoundation
