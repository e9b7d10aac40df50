#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "base/QKRef.h"
#include "data/IQKString.h"

namespace qkfoundation {
namespace impl {

// A string that keeps the UTF-8 bytes it was made from, in one block with
// the object, and hands them out again (UTF8String, CString and GetBytes in
// UTF-8, the serializer) without converting. Its units are those the bytes
// decode to; a 7-bit text is read byte by byte, any other text is decoded
// into a UTF-16 buffer the first time someone asks for its units.
//
// Only bytes that decoding and encoding again would give back unchanged are
// kept (well-formed UTF-8, unpaired surrogates in their three-byte forms);
// for any other bytes the factories return what decoding them returns.
class QKUTF8String final : public data::IQKString {
 public:
  // What a scan of the bytes found.
  struct Shape {
    int units = 0;
    bool ascii = true;
  };

  // The string of n bytes of UTF-8: this kind when they can be kept,
  // otherwise IQKString::Create(bytes, n, UTF-8), which throws "decode
  // failed" for a cut-off sequence. Owned.
  static base::QKRef<data::IQKString> Create(const char *bytes, std::size_t n);
  // The same over a QKMalloc block that holds the n bytes at HeaderBytes()
  // and has room for PaddedBytes(n) there: the string takes the block over,
  // or frees it once the bytes are decoded. Owned; the block is freed on a
  // throw too.
  static base::QKRef<data::IQKString> Adopt(void *block, std::size_t n);
  // Room in front of the bytes in a block for Adopt.
  static std::size_t HeaderBytes();
  // Room for the bytes of a block for Adopt: the bytes, their NUL and zero
  // bytes up to a multiple of 4 beyond them.
  static std::size_t PaddedBytes(std::size_t n) { return (n + 4) & ~static_cast<std::size_t>(3); }

  // Whether the n bytes decode to units that encode back to the same bytes;
  // when they do, `shape` holds the unit count and whether all are 7-bit.
  static bool Measure(const char *bytes, std::size_t n, Shape &shape);

  ~QKUTF8String() override;

  bool Equals(IQKType *other) override;
  // Cached when not 0.
  uint32_t Hash() override;
  // Immutable: retains and returns itself.
  QKUTF8String *Copy() override;
  int Length() override { return length_; }
  unsigned short Get(int index) override;
  void Get(unsigned short *dst, util::QKRange range) override;
  // Null for a 7-bit text; the decoded units otherwise.
  const unsigned short *CharactersPtrNoCopy() override;
  std::size_t GetBytes(util::QKRange range, data::IQKEncoding *encoding, char loss, char *dst,
                       std::size_t capacity, std::size_t &written) override;
  const char *CString(data::IQKEncoding *encoding) override;
  // The kept bytes, NUL-terminated; valid while the string lives.
  const char *UTF8String() override { return Bytes(); }
  using data::IQKString::Get;
  using data::IQKString::UTF8String;

  // The kept bytes; zero bytes follow them up to PaddedBytes(ByteLength()).
  const char *Bytes() const { return reinterpret_cast<const char *>(this) + sizeof(QKUTF8String); }
  int ByteLength() const { return byte_length_; }
  bool IsAscii() const { return ascii_; }

 private:
  QKUTF8String(int byteLength, const Shape &shape);
  // Builds the string in a block whose bytes are in place and checked.
  static QKUTF8String *Place(void *block, std::size_t n, const Shape &shape);
  // The decoded units of a text that is not 7-bit, made on first use.
  const unsigned short *Units();

  int32_t byte_length_;
  int32_t length_;
  bool ascii_;
  // 0 until computed; racing threads store the same value.
  std::atomic<uint32_t> hash_;
  // Null until decoded; of two racing threads one buffer stays.
  std::atomic<unsigned short *> units_;
};

}  // namespace impl
}  // namespace qkfoundation
