#include "util/QKURLEncoder.h"

#include <cctype>
#include <cstring>

#include "base/QKExceptions.h"
#include "data/IQKString.h"
#include "impl/UTF16Builder.h"
#include "impl/UTF8Builder.h"

namespace qkfoundation {
namespace util {

namespace {

const char to_hex[] = "0123456789abcdef";

// The value of a hexadecimal digit, or -1.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsUnreserved(unsigned char byte) {
  return std::isalnum(byte) || byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

}  // namespace

data::IQKString *QKURLEncoder::Encode(const char *text, bool form) {
  if (!text) base::QKNullPtr::Throw();
  impl::UTF16BuilderT<255> out;
  for (const char *p = text; *p != '\0'; ++p) {
    const unsigned char byte = static_cast<unsigned char>(*p);
    if (IsUnreserved(byte)) {
      out.AppendChar(byte);
    } else if (form && byte == ' ') {
      out.AppendChar('+');
    } else {
      const char escape[3] = {'%', to_hex[byte >> 4], to_hex[byte & 0xF]};
      out.AppendAscii(escape, sizeof escape);
    }
  }
  return out.ToString(out.Length());
}

data::IQKString *QKURLEncoder::Decode(const char *text) {
  if (!text) base::QKNullPtr::Throw();
  // Decoded bytes, zero bytes included; read as UTF-8 by count, not up to a
  // NUL.
  impl::UTF8BuilderT<255> bytes;
  const std::size_t length = std::strlen(text);
  for (std::size_t i = 0; i < length; ++i) {
    char byte = text[i];
    if (byte == '+') {
      byte = ' ';
    } else if (byte == '%' && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      // Short-circuit keeps the reads inside the text: a NUL is no digit.
      byte = static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    }
    bytes.AppendAscii(&byte, 1);
  }
  return data::IQKString::UTF8String(bytes.Bytes(), static_cast<std::size_t>(bytes.Length()));
}

}  // namespace util
}  // namespace qkfoundation
