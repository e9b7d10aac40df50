#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "IoTestSupport.h"
#include "base/QKRef.h"
#include "io/IQKChannel.h"
#include "system/PosixError.h"

namespace iotest {

// An inner channel that records the size of every call and serves reads from
// a byte string. A script of chunk sizes caps what each Read gives or each
// Write takes (the last entry repeats; empty: no cap). Writes can be made to
// fail once a number of bytes went out.
class ScriptedChannel : public qkfoundation::io::IQKChannel {
 public:
  static qkfoundation::base::QKRef<ScriptedChannel> Create(std::string input = std::string()) {
    return qkfoundation::base::QKAdopt(new ScriptedChannel(std::move(input)));
  }

  std::size_t Read(void *buffer, std::size_t count) override {
    readCalls.push_back(count);
    std::size_t n = std::min({count, input_.size() - position_, Cap(readChunks, readCalls)});
    std::memcpy(buffer, input_.data() + position_, n);
    position_ += n;
    return n;
  }
  std::size_t Write(const void *buffer, std::size_t count) override {
    writeCalls.push_back(count);
    if (output.size() >= failWritesAfter) {
      qkfoundation::system::PosixError::Throw("write", 5 /* EIO */);
    }
    std::size_t n =
        std::min({count, Cap(writeChunks, writeCalls), failWritesAfter - output.size()});
    output.append(static_cast<const char *>(buffer), n);
    return n;
  }
  void Flush() override { ++flushes; }
  void Close() override { ++closes; }
  int OSHandle() override { return -1; }
  int GetChannelId() override { return 42; }

  std::vector<std::size_t> readChunks;
  std::vector<std::size_t> writeChunks;
  std::size_t failWritesAfter = SIZE_MAX;

  std::vector<std::size_t> readCalls;
  std::vector<std::size_t> writeCalls;
  std::string output;
  int flushes = 0;
  int closes = 0;

 private:
  explicit ScriptedChannel(std::string input) : input_(std::move(input)) {}

  static std::size_t Cap(const std::vector<std::size_t> &script,
                         const std::vector<std::size_t> &calls) {
    if (script.empty()) return SIZE_MAX;
    return script[std::min(calls.size() - 1, script.size() - 1)];
  }

  std::string input_;
  std::size_t position_ = 0;
};

}  // namespace iotest
