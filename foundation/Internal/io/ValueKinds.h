#pragma once

#include <cstddef>

#include "base/IQKType.h"
#include "base/QKTypeMemo.h"

namespace qkfoundation {
namespace io {

// What a value is written as. The checks go in a fixed order (a string, byte
// data, a number, a boolean, a date, a list, a map, the null object), and
// the first that succeeds decides, since an object may implement several of
// these interfaces. Each check is a dynamic_cast (a map took seven failed
// ones), so the answer is remembered for the last few classes seen. One per
// serializer, used by one thread at a time.
class ValueKinds {
 public:
  enum Kind { kString, kData, kNumber, kBool, kDate, kList, kMap, kNull, kUnknown };

  // The kind, and the value as that kind's interface (IQKString, IQKData,
  // IQKNumber, IQKBool, IQKDate, IQKList, IQKMap or IQKNull); null for
  // kUnknown.
  struct Typed {
    Kind kind;
    void *object;

    template <class T>
    T *As() const {
      return static_cast<T *>(object);
    }
  };

  Typed Classify(IQKType *value);

  // The checks themselves, in their order.
  static Typed ClassifyByCasts(IQKType *value);

 private:
  struct Answer {
    Kind kind = kUnknown;
    std::ptrdiff_t offset = 0;  // from the value to its kind's interface
  };
  base::QKTypeMemo<Answer, 8> memo_;
};

}  // namespace io
}  // namespace qkfoundation
