/*
 * Lets tests compare library strings as UTF-16 units and capture channel output in memory, where a
 * mutex keeps concurrent writes whole and an optional outside counter shows progress.
 */
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "PoolTest.h"
#include "data/IQKString.h"
#include "io/IQKChannel.h"

namespace formattest {

// Opens an autorelease pool around each test.
using PoolTest = qkfoundation::testsupport::PoolTest;

inline std::u16string Units(qkfoundation::data::IQKString *s) {
  // Sized before the call because Get receives only a pointer, no capacity.
  std::u16string units(static_cast<std::size_t>(s->Length()), u'\0');
  s->Get(reinterpret_cast<unsigned short *>(units.data()));
  return units;
}

// Bytes widened one to a unit.
inline std::u16string Widen(const std::string &bytes) {
  std::u16string units;
  // Going through unsigned char prevents sign extension: byte 0xE9 becomes unit 0x00E9, not
  // 0xFFE9.
  for (unsigned char byte : bytes) units.push_back(byte);
  return units;
}

inline qkfoundation::data::IQKString *Str(const char16_t *units) {
  return qkfoundation::data::IQKString::String(reinterpret_cast<const unsigned short *>(units));
}

// A channel that keeps every Write as one entry.
class CaptureChannel : public qkfoundation::io::IQKChannel {
 public:
  // The counter stays the caller's and must outlive the channel's last Write; null means no
  // counting.
  explicit CaptureChannel(std::atomic<int> *lineCount = nullptr) : lineCount_(lineCount) {}

  std::size_t Read(void *, std::size_t) override { return 0; }
  std::size_t Write(const void *buffer, std::size_t count) override {
    std::lock_guard<std::mutex> lock(mutex_);
    writes_.emplace_back(static_cast<const char *>(buffer), count);
    // Raised after the entry is stored, so whoever sees the new count finds that entry through
    // Writes().
    if (lineCount_) ++*lineCount_;
    return count;
  }
  void Flush() override {}
  void Close() override {}
  int OSHandle() override { return -1; }
  int GetChannelId() override { return 0; }

  // Returns a copy made under the lock, so callers can walk it while other threads keep writing.
  std::vector<std::string> Writes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return writes_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> writes_;
  std::atomic<int> *lineCount_;
};

}  // namespace formattest
