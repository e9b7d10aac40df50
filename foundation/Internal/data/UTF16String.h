#pragma once

#include <atomic>
#include <cstdint>

#include "data/IQKString.h"

namespace qkfoundation {
namespace data {

// The common base of the kinds with a direct UTF-16 buffer. Its two fields sit
// in IQKType's tail padding, so the header of a UTF16String is 20 bytes (see
// UTF16Factory::kHeaderBytes).
class UTF16Base : public IQKString {
 public:
  explicit UTF16Base(int length) : length_(length), hash_(0) {}

  // Cached when not 0.
  uint32_t Hash() override;
  // Immutable: retains and returns itself.
  UTF16Base *Copy() override;
  int Length() override { return length_; }
  unsigned short Get(int index) override;
  using IQKString::Get;

 private:
  friend class UTF16Factory;
  int32_t length_;
  // 0 until computed; racing threads store the same value.
  std::atomic<uint32_t> hash_;
};

// Header and text in one heap block: the units follow the 20-byte header and
// end with a NUL unit. Made only by UTF16Factory.
class UTF16String : public UTF16Base {
 public:
  explicit UTF16String(int length) : UTF16Base(length) {}

  const unsigned short *CharactersPtr() override { return Text(); }
  const unsigned short *CharactersPtrNoCopy() override { return Text(); }

  unsigned short *Text();
};

// A string over NUL-terminated units that the caller allocated; `allocator`
// frees them when the string dies.
class UTF16Wrapper : public UTF16Base {
 public:
  UTF16Wrapper(const unsigned short *text, int length, base::IQKAllocator *allocator);
  ~UTF16Wrapper() override;

  const unsigned short *CharactersPtr() override { return text_; }
  const unsigned short *CharactersPtrNoCopy() override { return text_; }

 private:
  const unsigned short *text_;
  base::IQKAllocator *allocator_;
};

}  // namespace data
}  // namespace qkfoundation
