#pragma once

// The bytes a value takes on the request-service stream.

#include <cstddef>

#include "base/QKRef.h"
#include "io/IQKChannel.h"
#include "io/IQKSerializer.h"

namespace kestro_bench {

// Counts what a serializer writes.
class CountingChannel : public qkfoundation::io::IQKChannel {
 public:
  std::size_t Read(void *, std::size_t) override { return 0; }
  std::size_t Write(const void *, std::size_t count) override {
    bytes += count;
    return count;
  }
  void Close() override {}
  int OSHandle() override { return -1; }
  std::size_t bytes = 0;
};

inline std::size_t WireSize(qkfoundation::IQKType *value) {
  qkfoundation::base::QKRef<CountingChannel> counter =
      qkfoundation::base::QKAdopt(new CountingChannel());
  qkfoundation::io::IQKSerializer::XW4Serializer(counter, counter)->Serialize(value);
  return counter->bytes;
}

}  // namespace kestro_bench
