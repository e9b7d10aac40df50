#pragma once

#include <cstddef>

#include "data/IQKStringAppender.h"

namespace qkfoundation {
namespace impl {

// A growable run of UTF-8 bytes for output. It starts in an inline buffer
// (see UTF8BuilderT) and moves to the heap when the text outgrows it. There is
// always room for one NUL byte at Bytes()[Length()].
class UTF8Builder : public data::IQKStringAppender {
 public:
  ~UTF8Builder() override;
  UTF8Builder(const UTF8Builder &) = delete;
  UTF8Builder &operator=(const UTF8Builder &) = delete;

  // ASCII and UTF-8 bytes are copied unchanged; other encodings are decoded
  // and re-encoded as UTF-8.
  void Append(const char *bytes, std::size_t count, data::IQKEncoding *encoding) override;
  void AppendAscii(const char *text, std::size_t count) override;
  void Append(data::IQKString *s, util::QKRange range) override;
  void Append(const unsigned short *units, std::size_t count) override;
  using data::IQKStringAppender::Append;
  using data::IQKStringAppender::AppendAscii;

  // Adds `count` bytes that the caller fills at Bytes() + old length.
  void EnsureCapacity(int count);

  char *Bytes() { return buffer_; }
  int Length() const { return length_; }
  int Capacity() const { return capacity_; }
  bool IsInline() const { return buffer_ == inline_buffer_; }

 protected:
  // Inline mode over the template's buffer of inlineCapacity + 1 bytes.
  UTF8Builder(char *inlineBuffer, unsigned short inlineCapacity);

 private:
  // Makes room for `need` more bytes.
  void Grow(std::size_t need);

  char *buffer_;
  int length_;
  int capacity_;
  [[maybe_unused]] unsigned short inline_capacity_;  // kept for the documented field layout
  char *inline_buffer_;
};

// A UTF8Builder with N bytes inline (plus one for a NUL). The log writer uses
// N = 1023.
template <unsigned short N>
class UTF8BuilderT : public UTF8Builder {
 public:
  UTF8BuilderT() : UTF8Builder(inline_bytes_, N) {}

 private:
  char inline_bytes_[N + 1];
};

}  // namespace impl
}  // namespace qkfoundation
