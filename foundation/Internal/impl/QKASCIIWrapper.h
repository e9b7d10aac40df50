#pragma once

#include "data/IQKString.h"

namespace qkfoundation {
namespace impl {

// A string over borrowed, NUL-terminated 7-bit text: each byte is one unit.
// The text is never copied or freed. It has no UTF-16 buffer, so Copy() makes
// a new UTF16String.
class QKASCIIWrapper : public data::IQKString {
 public:
  explicit QKASCIIWrapper(const char *text);
  QKASCIIWrapper(const char *text, int length);

  bool Equals(IQKType *other) override;
  int Length() override { return length_; }
  unsigned short Get(int index) override;
  void Get(unsigned short *dst, util::QKRange range) override;
  const unsigned short *CharactersPtrNoCopy() override { return nullptr; }
  std::size_t GetBytes(util::QKRange range, data::IQKEncoding *encoding, char loss, char *dst,
                       std::size_t capacity, std::size_t &written) override;
  const char *CString(data::IQKEncoding *encoding) override;
  const char *UTF8String() override { return text_; }
  using data::IQKString::Get;
  using data::IQKString::UTF8String;

  const char *Text() const { return text_; }

 private:
  const char *text_;
  int length_;
};

}  // namespace impl
}  // namespace qkfoundation
