#include "impl/QKDataBuilder.h"

#include "base/QKAssert.h"
#include "base/QKExceptions.h"
#include "base/QKMalloc.h"
#include "data/Data.h"

namespace qkfoundation {
namespace impl {

QKDataBuilder::QKDataBuilder(unsigned int capacity)
    : capacity_(capacity), block_(base::QKMalloc::Malloc(sizeof(data::Data) + capacity)) {}

QKDataBuilder::~QKDataBuilder() {
  base::QKMalloc::Free(block_);
}

uint8_t *QKDataBuilder::Bytes() {
  return block_ ? data::Data::BytesOf(block_) : nullptr;
}

data::IQKData *QKDataBuilder::ToData(unsigned int length) {
  return CreateData(length).AutoRelease();
}

base::QKRef<data::IQKData> QKDataBuilder::CreateData(unsigned int length) {
  if (length > capacity_) {
    base::QKAssert::BailBounds(static_cast<long>(length),
                               static_cast<unsigned long>(capacity_) + 1);
  }
  if (!block_) base::QKIllegalState::Throw("QKDataBuilder: the data was already made");
  // The bytes lie after the header, outside the object, so building it keeps them.
  auto *made = new (block_, base::mallocblock) data::Data(length);
  block_ = nullptr;
  return base::QKAdopt<data::IQKData>(made);
}

}  // namespace impl
}  // namespace qkfoundation
