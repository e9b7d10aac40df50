#pragma once

#include <typeinfo>

#include "base/IQKType.h"
#include "base/QKExceptions.h"
#include "base/QKTypeMemo.h"

namespace qkfoundation {
namespace base {

// Type-tested downcast: null gives null, an object of type T gives itself,
// anything else throws QKBadCast naming both classes.
template <class T>
T *QKCast(IQKType *object) {
  if (!object) return nullptr;
  if (T *typed = QKFastCast<T>(object)) return typed;
  QKBadCast::Throw(typeid(T), object);
}

}  // namespace base
}  // namespace qkfoundation
