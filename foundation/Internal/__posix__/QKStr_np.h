#pragma once

#include <cstddef>

namespace qkfoundation {

// vsnprintf into `buffer` (at most size - 1 characters and a NUL); returns
// the length the whole output would have, or a negative value on failure.
int QKStrSNPrintf_np(char *buffer, std::size_t size, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

// Each unit mapped on its own with the current locale's tables (towlower /
// towupper); a mapping above 0xFFFF keeps the unit, so surrogate halves stay.
// A count of 0 or less does nothing.
void QKStrToLower_np(unsigned short *units, int count);
void QKStrToUpper_np(unsigned short *units, int count);

}  // namespace qkfoundation
