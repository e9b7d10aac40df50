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
  using Memo = base::QKTypeMemo<Answer, 8>;
  const Answer answer = memo_.Recall(value, [](IQKType *v) {
    const Typed typed = ClassifyByCasts(v);
    return typed.object ? Answer{typed.kind, Memo::Offset(v, typed.object)} : Answer{};
  });
  if (answer.kind == kUnknown) return {kUnknown, nullptr};
  return {answer.kind, Memo::Moved(value, answer.offset)};
}

}  // namespace io
}  // namespace qkfoundation
