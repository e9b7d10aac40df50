#pragma once

#include <cstddef>
#include <typeinfo>

#include "base/IQKType.h"

namespace qkfoundation {
namespace io {

// What a value is written as. The checks go in a fixed order (a string, byte
// data, a number, a boolean, a date, a list, a map, the null object), and
// the first that succeeds decides, since an object may implement several of
// these interfaces.
//
// Each check is a dynamic_cast, and every failed one walks the class's bases
// comparing type names, so a map cost seven of them. The answer depends only
// on the value's class and on which of its IQKType parts the pointer names,
// so it is remembered for the last few such pairs: a value of a class seen
// before costs one comparison. One per serializer, used by one thread at a
// time.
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
  struct Seen {
    const std::type_info *type = nullptr;
    // Where the value's pointer sits in the whole object.
    std::ptrdiff_t part = 0;
    // From the value's pointer to its kind's interface.
    std::ptrdiff_t adjust = 0;
    Kind kind = kUnknown;
  };
  static constexpr int kRemembered = 8;

  Seen seen_[kRemembered];
  int next_ = 0;
};

}  // namespace io
}  // namespace qkfoundation
