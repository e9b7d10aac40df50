#pragma once

#include <cstddef>

#include "base/QKRef.h"
#include "data/IQKStringAppender.h"

namespace qkfoundation {
namespace data {
class IQKString;
}  // namespace data

namespace impl {

// A growable run of UTF-16 units that becomes an immutable UTF16String. It
// starts in an inline buffer (see UTF16BuilderT) and moves to a heap block
// when the text outgrows it. The heap block has room for the string header in
// front of the units and one spare unit behind the capacity, so the finished
// string takes the block over without a copy.
//
// Positions and ranges outside the text throw QKOutOfRange and leave the text
// unchanged; a failed allocation leaves the previous buffer and text.
class UTF16Builder : public data::IQKStringAppender {
 public:
  // A builder without inline buffer; reserve > 0 allocates a block at once.
  explicit UTF16Builder(int reserve);
  ~UTF16Builder() override;
  UTF16Builder(const UTF16Builder &) = delete;
  UTF16Builder &operator=(const UTF16Builder &) = delete;

  void Append(const char *bytes, std::size_t count, data::IQKEncoding *encoding) override;
  void AppendAscii(const char *text, std::size_t count) override;
  void Append(data::IQKString *s, util::QKRange range) override;
  void Append(const unsigned short *units, std::size_t count) override;
  using data::IQKStringAppender::Append;
  using data::IQKStringAppender::AppendAscii;

  void AppendChar(unsigned short unit);
  // `at` in [0, Length()]. The source range is checked before anything moves.
  void Insert(int at, data::IQKString *s, util::QKRange range);
  void Insert(int at, const unsigned short *units, std::size_t count);
  void Delete(util::QKRange range);
  // The text with `range` replaced by all units of s.
  void Replace(util::QKRange range, data::IQKString *s);
  void TrimWhitespace();
  void ToLowercase();
  void ToUppercase();
  // Room for n units in total; the length does not change.
  void Reserve(int n);
  // Makes room for n units (new ones uninitialised), then sets the length.
  void SetLength(int n);
  // Opens an uninitialised gap of `count` units at `at`.
  void EnsureCapacity(int count, int at);

  // The first `length` units (callers pass Length()) as a new string; the
  // builder is empty afterwards and can be used again.
  data::IQKString *ToString(int length);
  base::QKRef<data::IQKString> CreateString(int length);

  int Length() const { return length_; }
  int Capacity() const { return capacity_; }
  unsigned short *Units() { return buffer_; }
  // The units followed by a NUL unit (valid until the next edit).
  const unsigned short *TerminatedUnits();
  bool IsInline() const { return buffer_ == inline_buffer_; }

 protected:
  // Inline mode over the template's buffer of inlineCapacity + 1 units.
  UTF16Builder(unsigned short *inlineBuffer, unsigned short inlineCapacity);

 private:
  // Makes room for `need` more units.
  void Grow(std::size_t need);
  // Moves to a block of `units` units (header room included).
  void Resize(std::size_t units);
  void CheckPosition(int at) const;
  void OpenGap(int at, std::size_t count);
  unsigned short *BlockStart() const;
  // The builder's state after a hand-over of its heap block.
  void ResetToInline();

  unsigned short *buffer_;
  int length_;
  int capacity_;
  unsigned short inline_capacity_;
  unsigned short *inline_buffer_;
};

// A UTF16Builder with N units inline (plus one for a NUL), usually on the
// stack. The library uses N = 255.
template <unsigned short N>
class UTF16BuilderT : public UTF16Builder {
 public:
  UTF16BuilderT() : UTF16Builder(inline_units_, N) {}

 private:
  unsigned short inline_units_[N + 1];
};

}  // namespace impl
}  // namespace qkfoundation
