#pragma once

namespace qkfoundation {
namespace data {
class IQKString;
}  // namespace data

namespace util {

// Percent-encoding of URL text.
class QKURLEncoder {
 public:
  // Letters, digits and "-._~" stay; in form mode a space becomes '+'; every
  // other byte becomes "%" and two lowercase hex digits. Autoreleased.
  static data::IQKString *Encode(const char *text, bool form);
  // '+' becomes a space and "%" with two hex digits the byte they name (a
  // zero byte included); any other '%' stays. The bytes are then read as
  // UTF-8. Autoreleased.
  static data::IQKString *Decode(const char *text);
};

}  // namespace util
}  // namespace qkfoundation
