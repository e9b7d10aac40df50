#pragma once

#include <cstdint>

#include "base/QKRef.h"

namespace qkfoundation {
namespace data {
class IQKData;
}

namespace impl {

// Turns a heap block that its user filled into a Data without copying: the
// block has room for the Data header followed by `capacity` bytes, which the
// user writes at Bytes(). The builder owns the block until it makes the data
// object, and frees a block it still owns.
class QKDataBuilder {
 public:
  explicit QKDataBuilder(unsigned int capacity);
  ~QKDataBuilder();
  QKDataBuilder(const QKDataBuilder &) = delete;
  QKDataBuilder &operator=(const QKDataBuilder &) = delete;

  unsigned int Capacity() const { return capacity_; }
  // Where the user writes the bytes; null once the data object is made.
  uint8_t *Bytes();

  // The first `length` bytes as a Data (length > Capacity() throws
  // QKOutOfRange); the block then belongs to the data object.
  data::IQKData *ToData(unsigned int length);
  base::QKRef<data::IQKData> CreateData(unsigned int length);

 private:
  unsigned int capacity_;
  void *block_;
};

}  // namespace impl
}  // namespace qkfoundation
