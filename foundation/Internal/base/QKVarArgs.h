#pragma once

#include <cstdarg>

// Runs `statement` with the va_list `args` started after the parameter
// `last`, and ends the list on every path, also when `statement` throws (a
// format the formatter refuses, a failed allocation). va_start and va_end
// must sit in the variadic function itself, hence a macro.
#define QK_WITH_VARARGS(last, statement) \
  do {                                   \
    va_list args;                        \
    va_start(args, last);                \
    try {                                \
      statement;                         \
    } catch (...) {                      \
      va_end(args);                      \
      throw;                             \
    }                                    \
    va_end(args);                        \
  } while (false)
