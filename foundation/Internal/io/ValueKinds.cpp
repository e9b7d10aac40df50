#include "io/ValueKinds.h"

#include "data/IQKBool.h"
#include "data/IQKData.h"
#include "data/IQKDate.h"
#include "data/IQKList.h"
#include "data/IQKMap.h"
#include "data/IQKNull.h"
#include "data/IQKNumber.h"
#include "data/IQKString.h"

namespace qkfoundation {
namespace io {

namespace {

std::ptrdiff_t Distance(const void *from, const void *to) {
  return static_cast<const char *>(to) - static_cast<const char *>(from);
}

template <class T>
bool Is(IQKType *value, ValueKinds::Kind kind, ValueKinds::Typed &typed) {
  T *object = dynamic_cast<T *>(value);
  if (!object) return false;
  typed = {kind, object};
  return true;
}

}  // namespace

ValueKinds::Typed ValueKinds::ClassifyByCasts(IQKType *value) {
  Typed typed{kUnknown, nullptr};
  Is<data::IQKString>(value, kString, typed) || Is<data::IQKData>(value, kData, typed) ||
      Is<data::IQKNumber>(value, kNumber, typed) || Is<data::IQKBool>(value, kBool, typed) ||
      Is<data::IQKDate>(value, kDate, typed) || Is<data::IQKList>(value, kList, typed) ||
      Is<data::IQKMap>(value, kMap, typed) || Is<data::IQKNull>(value, kNull, typed);
  return typed;
}

ValueKinds::Typed ValueKinds::Classify(IQKType *value) {
  const std::type_info *type = &typeid(*value);
  const std::ptrdiff_t part = Distance(dynamic_cast<void *>(value), value);
  for (const Seen &seen : seen_) {
    if (seen.type != type || seen.part != part) continue;
    if (seen.kind == kUnknown) return {kUnknown, nullptr};
    return {seen.kind, static_cast<char *>(static_cast<void *>(value)) + seen.adjust};
  }
  const Typed typed = ClassifyByCasts(value);
  Seen &seen = seen_[next_];
  next_ = (next_ + 1) % kRemembered;
  seen.type = type;
  seen.part = part;
  seen.kind = typed.kind;
  seen.adjust = typed.object ? Distance(value, typed.object) : 0;
  return typed;
}

}  // namespace io
}  // namespace qkfoundation
