#pragma once

#include "util/IQKCloning.h"

namespace qkfoundation {
namespace data {
class IQKIterator;

// A collection of non-null reference-counted objects.
class IQKCollection : public util::IQKCloning {
 public:
  virtual int Count() = 0;
  // A new autoreleased iterator; it does not retain the collection.
  virtual IQKIterator *Iterator() = 0;
  // Copies every element pointer (borrowed) into `out`, which has room for
  // Count() entries.
  virtual void Get(IQKType **out) = 0;
  // Whether some element's Equals accepts `object`.
  virtual bool Contains(IQKType *object) = 0;
  // Whether Contains accepts every element of `collection` (QKNullPtr for
  // null; true for an empty one).
  virtual bool ContainsAll(IQKCollection *collection);

  bool IsEmpty() { return Count() == 0; }
};

}  // namespace data
}  // namespace qkfoundation
