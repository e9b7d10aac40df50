/*
 * Supplies the parts of a codec that don't depend on one encoding: preflight counts obtained by
 * running the real conversion without a destination, a description made from the name, and access
 * to the shared codec instances.
 */
#include "data/IQKEncoding.h"

#include <cstdint>

#include "base/QKStaticInstance.h"
#include "data/IQKStringAppender.h"
#include "impl/ASCIIEncoding.h"
#include "impl/UTF16Encoding.h"
#include "impl/UTF8Encoding.h"

namespace qkfoundation {
namespace data {

std::size_t IQKEncoding::EncodePreflight(const uint16_t *src, std::size_t srcUnits, uint8_t loss) {
  std::size_t written = 0;
  // The capacity is SIZE_MAX so that only the source or a unit the encoding can't represent ends
  // the count, as no buffer limits it.
  Encode(src, srcUnits, loss, nullptr, SIZE_MAX, written);
  return written;
}

std::size_t IQKEncoding::DecodePreflight(const uint8_t *src, std::size_t srcBytes) {
  std::size_t written = 0;
  Decode(src, srcBytes, nullptr, SIZE_MAX, written);
  return written;
}

void IQKEncoding::Describe(IQKStringAppender &out) {
  out.Append(GetName());
}

IQKEncoding *IQKEncoding::ASCII() {
  return QKStaticInstance<impl::ASCII>();
}
IQKEncoding *IQKEncoding::ISO_Latin_1() {
  return QKStaticInstance<impl::ISO_Latin_1>();
}
IQKEncoding *IQKEncoding::UTF8() {
  return QKStaticInstance<impl::UTF8>();
}
IQKEncoding *IQKEncoding::UTF16() {
  return QKStaticInstance<impl::UTF16>();
}
IQKEncoding *IQKEncoding::UTF16LE() {
  return UTF16();
}
IQKEncoding *IQKEncoding::UTF16BE() {
  return QKStaticInstance<impl::UTF16_Flipped>();
}

}  // namespace data
}  // namespace qkfoundation
