#pragma once

// An in-memory channel for the serializer's tests, fuzzer and benchmark:
// reads come from a byte vector, writes go to another.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "base/QKRef.h"
#include "io/IQKChannel.h"

namespace kestro_test {

class MemoryChannel : public qkfoundation::io::IQKChannel {
 public:
  using Bytes = std::vector<uint8_t>;

  static qkfoundation::base::QKRef<MemoryChannel> Create(Bytes input = Bytes()) {
    return qkfoundation::base::QKAdopt(new MemoryChannel(std::move(input)));
  }

  std::size_t Read(void *buffer, std::size_t count) override {
    if (onRead) onRead();
    std::size_t n = std::min(count, input_.size() - position_);
    if (maxRead) n = std::min(n, maxRead);
    if (n) std::memcpy(buffer, input_.data() + position_, n);
    position_ += n;
    return n;
  }
  std::size_t Write(const void *buffer, std::size_t count) override {
    std::size_t n = maxWrite ? std::min(count, maxWrite) : count;
    const uint8_t *bytes = static_cast<const uint8_t *>(buffer);
    output.insert(output.end(), bytes, bytes + n);
    writeSizes.push_back(count);
    return n;
  }
  void Flush() override { ++flushes; }
  void Close() override {}
  int OSHandle() override { return -1; }
  int GetChannelId() override { return channelId; }

  // Starts reading `input` from its first byte.
  void Reset(Bytes input) {
    input_ = std::move(input);
    position_ = 0;
  }
  // Reads the same input again from its first byte.
  void Replay() { position_ = 0; }
  // Reads from the start of what was written so far.
  void Rewind() {
    input_ = output;
    position_ = 0;
  }
  std::size_t Unread() const { return input_.size() - position_; }

  Bytes output;
  std::vector<std::size_t> writeSizes;
  std::size_t maxRead = 0;   // most bytes one Read gives; 0: no limit
  std::size_t maxWrite = 0;  // most bytes one Write takes; 0: no limit
  int channelId = 0;
  int flushes = 0;
  std::function<void()> onRead;

 private:
  explicit MemoryChannel(Bytes input) : input_(std::move(input)) {}

  Bytes input_;
  std::size_t position_ = 0;
};

}  // namespace kestro_test
