#pragma once

#include "data/IQKData.h"

namespace qkfoundation {
namespace data {

// Bytes kept in the same heap block as the object, right after it.
class Data : public IQKData {
 public:
  explicit Data(uint32_t length) : length_(length) {}

  // A new Data with room for `length` bytes after it (zeroed); count 1.
  static Data *New(uint32_t length);

  // Immutable: retains and returns itself.
  IQKData *Copy() override;
  const uint8_t *BytePtr() override;
  uint64_t Length() override;

  // Where the bytes of a Data built at `block` begin.
  static uint8_t *BytesOf(void *block) { return static_cast<uint8_t *>(block) + sizeof(Data); }

 private:
  uint32_t length_;
};

}  // namespace data
}  // namespace qkfoundation
