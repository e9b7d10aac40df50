/*
 * Builds immutable byte objects by copying, with storage chosen by size. Create makes the copy;
 * Data autoreleases it, SubData goes through Data after a range check, and the base Copy detaches
 * it for the caller to own.
 */
#include "data/Data.h"

#include <cstring>

#include "base/IQKAllocator.h"
#include "base/QKAssert.h"
#include "data/DataWrapper.h"

namespace qkfoundation {
namespace data {

Data *Data::New(uint32_t length) {
  return new (length, base::zerofill) Data(length);
}

IQKData *Data::Copy() {
  return IQKType::Retain(this);
}

const uint8_t *Data::BytePtr() {
  return BytesOf(this);
}

uint64_t Data::Length() {
  return length_;
}

IQKData *IQKData::Copy() {
  return Create(BytePtr(), Length()).Detach();
}

IQKData *IQKData::SubData(util::QKRange range) {
  base::QKAssert::CheckRange(range, Length());
  return Data(BytePtr() + range.location, range.length);
}

IQKData *IQKData::Data(const void *bytes, std::size_t length) {
  return Create(bytes, length).AutoRelease();
}

base::QKRef<IQKData> IQKData::Create(const void *bytes, std::size_t length) {
  base::QKAssert::CheckBlock(static_cast<long>(length), bytes);
  // The limit also keeps the length within the uint32_t of Data::New: 0x1FFFF bytes go inline,
  // 0x20000 take the page path.
  if (length < kLargeCopy) {
    data::Data *copy = data::Data::New(static_cast<uint32_t>(length));
    if (length != 0) std::memcpy(data::Data::BytesOf(copy), bytes, length);
    return base::QKAdopt<IQKData>(copy);
  }
  base::IQKAllocator *pages = base::IQKAllocator::VM_Allocator();
  void *block = pages->Allocate(length);
  std::memcpy(block, bytes, length);
  try {
    return base::QKAdopt<IQKData>(new DataWrapper(pages, length, block));
  } catch (...) {
    // If the wrapper could not be built, no destructor will return the block, so it goes back
    // here.
    pages->Deallocate(block);
    throw;
  }
}

}  // namespace data
}  // namespace qkfoundation
