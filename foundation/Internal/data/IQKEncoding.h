#pragma once

#include <cstddef>
#include <cstdint>

#include "base/IQKType.h"

namespace qkfoundation {
namespace data {
class IQKString;
class IQKStringAppender;

// A codec between UTF-16 units and bytes. Each call converts one buffer and
// reports how far it got: the return value is the source consumed, the
// out-parameter what was written. A null destination only counts. Codecs
// never throw, allocate or log; the instances are immortal.
class IQKEncoding : public IQKType {
 public:
  // Units to bytes; returns the units consumed. With loss byte 0 conversion
  // stops before a unit the encoding cannot represent.
  virtual std::size_t Encode(const uint16_t *src, std::size_t srcUnits, uint8_t loss, uint8_t *dst,
                             std::size_t dstCapacity, std::size_t &bytesWritten) = 0;
  // Bytes to units; returns the bytes consumed.
  virtual std::size_t Decode(const uint8_t *src, std::size_t srcBytes, uint16_t *dst,
                             std::size_t dstCapacity, std::size_t &unitsWritten) = 0;
  // The bytes Encode would write (default: Encode with no destination).
  virtual std::size_t EncodePreflight(const uint16_t *src, std::size_t srcUnits, uint8_t loss);
  // The units Decode would write (default: Decode with no destination).
  virtual std::size_t DecodePreflight(const uint8_t *src, std::size_t srcBytes);
  // An upper bound of the bytes for that many units.
  virtual std::size_t MaxBytesForChars(std::size_t units) = 0;
  virtual bool IsASCIISuperset() = 0;
  virtual bool IsUnicode() = 0;
  virtual uint32_t MaxValidCodePoint() = 0;
  // The interned name, e.g. "UTF-8".
  virtual IQKString *GetName() = 0;

  // Appends GetName().
  void Describe(IQKStringAppender &out) override;

  static IQKEncoding *ASCII();
  static IQKEncoding *ISO_Latin_1();
  static IQKEncoding *UTF8();
  // The machine's byte order (little-endian here); UTF16() and UTF16LE() are
  // the same instance.
  static IQKEncoding *UTF16();
  static IQKEncoding *UTF16LE();
  static IQKEncoding *UTF16BE();
};

}  // namespace data
}  // namespace qkfoundation
