#pragma once

#include <typeinfo>

#include "base/QKRef.h"

namespace qkfoundation {
namespace data {
class IQKString;
class IQKStringAppender;
}  // namespace data

namespace util {

// Demangling and stack capture.
class QKDebug {
 public:
  // Stores up to `max` return addresses of the calling thread, leaving out
  // this function's frame and `skip` more; returns how many it stored.
  __attribute__((noinline)) static int CaptureStackTrace(void **frames, int max, int skip);
  // Each frame's symbol text and "\n"; nothing for null or count < 1.
  static void PrintStackTrace(void *const *frames, int count, data::IQKStringAppender &out);

  // The demangled, namespace-qualified name (the raw name when it cannot be
  // demangled): autoreleased, or appended.
  static data::IQKString *TypeName(const std::type_info &type);
  static void TypeName(const std::type_info &type, data::IQKStringAppender &out);

  // The demangled form of a mangled symbol, or the text itself.
  static data::IQKString *UndecorateSymbol(const char *symbol);
  static base::QKRef<data::IQKString> CopyUndecoratedSymbol(const char *symbol);
  static void UndecorateSymbol(const char *symbol, data::IQKStringAppender &out);
};

}  // namespace util
}  // namespace qkfoundation
