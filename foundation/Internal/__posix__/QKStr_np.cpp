#include "__posix__/QKStr_np.h"

#include <cstdarg>
#include <cstdio>
#include <cwctype>

namespace qkfoundation {

int QKStrSNPrintf_np(char *buffer, std::size_t size, const char *format, ...) {
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(buffer, size, format, args);
  va_end(args);
  return length;
}

namespace {

template <class Mapping>
void MapUnits(unsigned short *units, int count, Mapping map) {
  for (int i = 0; i < count; ++i) {
    const std::wint_t mapped = map(static_cast<std::wint_t>(units[i]));
    // A unit maps on its own; a result outside the BMP cannot stand in one.
    if (mapped <= 0xFFFF) units[i] = static_cast<unsigned short>(mapped);
  }
}

}  // namespace

void QKStrToLower_np(unsigned short *units, int count) {
  MapUnits(units, count, [](std::wint_t c) { return std::towlower(c); });
}

void QKStrToUpper_np(unsigned short *units, int count) {
  MapUnits(units, count, [](std::wint_t c) { return std::towupper(c); });
}

}  // namespace qkfoundation
