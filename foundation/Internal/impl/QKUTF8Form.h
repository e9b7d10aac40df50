#pragma once

#include <cstddef>

namespace qkfoundation {
namespace data {
class IQKString;
}  // namespace data

namespace impl {

// The UTF-8 bytes of a whole string, followed by zero bytes up to the next
// multiple of 4, as the typed value stream writes a string. Texts of up to
// kStackBytes bytes are made in the object itself; it lives on the stack of
// one function.
class QKUTF8Form {
 public:
  static constexpr std::size_t kStackBytes = 512;
  // Which way the bytes are made (see the constructor).
  enum class Passes { kOne, kTwo };

  // The bytes of `s`, borrowed for the object's life. A string that keeps
  // its UTF-8 bytes (QKUTF8String) gives them as they are. Any other string
  // is converted in one pass: into the object's buffer when its units fit
  // there, otherwise into a heap block with a byte for each unit left (all a
  // 7-bit text needs), grown once to three for each unit still left when a
  // wider character comes. Passes::kTwo converts the longer way instead, the
  // reference the one pass is held to: into the object's buffer, and when
  // the bytes do not fit, counted, then converted again into a heap block
  // sized in steps of kStackBytes. More than `limit` bytes throw
  // QKOutOfMemory.
  QKUTF8Form(data::IQKString *s, std::size_t limit, Passes passes = Passes::kOne);
  ~QKUTF8Form();
  QKUTF8Form(const QKUTF8Form &) = delete;
  QKUTF8Form &operator=(const QKUTF8Form &) = delete;

  const char *Bytes() const { return bytes_; }
  std::size_t Length() const { return length_; }
  // The length rounded up to a multiple of 4: the bytes to write.
  std::size_t PaddedLength() const { return (length_ + 3) & ~static_cast<std::size_t>(3); }
  // Whether the bytes are on the heap (a test's view of the way taken).
  bool OnHeap() const { return heap_ != nullptr; }

 private:
  void InOnePass(data::IQKString *s, std::size_t limit);
  void InTwoPasses(data::IQKString *s, std::size_t limit);
  // Refuses a text over the limit; zero bytes after it up to a multiple of 4.
  void Pad(char *bytes, std::size_t limit);

  const char *bytes_ = nullptr;
  std::size_t length_ = 0;
  char *heap_ = nullptr;
  char stack_[kStackBytes + 4];
};

}  // namespace impl
}  // namespace qkfoundation
