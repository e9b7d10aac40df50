#pragma once

#include "base/IQKType.h"

namespace qkfoundation {

// The process-wide immortal singleton of T, built on first use. Each
// instantiation has its own buffer; the function-local static is the
// thread-safe one-time guard, so racing first callers get one object.
template <class T>
T *QKStaticInstance() {
  alignas(T) static unsigned char buffer[sizeof(T)];
  static T *const instance = base::QKMakeImmortal<T>(buffer);
  return instance;
}

// The same, with a constant passed to T's constructor (one singleton per
// value, e.g. the two booleans or the three standard streams).
template <class T, class V, V value>
T *QKStaticInstance() {
  alignas(T) static unsigned char buffer[sizeof(T)];
  static T *const instance = base::QKMakeImmortal<T>(buffer, value);
  return instance;
}

}  // namespace qkfoundation
