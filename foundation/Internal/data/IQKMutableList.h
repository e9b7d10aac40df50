#pragma once

#include "data/IQKList.h"

namespace qkfoundation {
namespace data {

// A growable list. Every mutator checks its arguments before it changes
// anything and returns the list itself. Storage grows in powers of two from
// 8 slots up to 2^30 slots; more throws QKOutOfMemory.
class IQKMutableList : public IQKList {
 public:
  // The most elements a mutable list can hold.
  static constexpr int kMaxCount = 1 << 30;

  // Appends the n items in order (checks as for IQKList::Create).
  virtual IQKMutableList &Add(int n, IQKType **items) = 0;
  // `index` in [0, Count()]; later elements move up.
  virtual IQKMutableList &Insert(int index, IQKType *item) = 0;
  // `index` in [0, Count()); the new item is retained before the old one is
  // released.
  virtual IQKMutableList &Set(int index, IQKType *item) = 0;
  // Releases the elements of `range` in index order and closes the gap.
  virtual IQKMutableList &Remove(util::QKRange range) = 0;
  // An owned immutable snapshot.
  IQKList *Copy() override = 0;

  // Appends one item.
  IQKMutableList &Add(IQKType *item);
  // Removes every element equal to `object`, from the last index down.
  IQKMutableList &Remove(IQKType *object);
  // The same within `range`.
  IQKMutableList &RemoveInRange(IQKType *object, util::QKRange range);
  // Remove(x) for each element x of `collection` in its iteration order.
  IQKMutableList &RemoveAll(IQKCollection *collection);
  // Appends the collection's elements in its iteration order.
  IQKMutableList &AddAll(IQKCollection *collection);
  // Inserts the collection's elements at index, index + 1, ...
  IQKMutableList &InsertAll(int index, IQKCollection *collection);
  // Pads with the null object or truncates to n elements; n < 0 throws
  // QKIllegalArgument "size < 0", n > kMaxCount QKOutOfMemory.
  IQKMutableList &SetSize(int n);

  // Empty lists; a negative capacity throws QKIllegalArgument "size < 0".
  // Storage is allocated by the first insertion.
  static IQKMutableList *List(int capacity);
  static base::QKRef<IQKMutableList> Create(int capacity);
};

}  // namespace data
}  // namespace qkfoundation
