#pragma once

#include "base/QKRef.h"
#include "base/QKVarArgs.h"
#include "data/IQKCollection.h"
#include "util/QKRange.h"

namespace qkfoundation {
namespace data {

// An ordered collection of non-null objects. A list retains every element it
// holds; accessors hand elements out borrowed. Indexes and ranges outside the
// list throw QKOutOfRange "Index out of bounds %d  [%d:%d]".
class IQKList : public IQKCollection {
 public:
  // Same count and pairwise equal elements (asked in index order).
  bool Equals(IQKType *other) override;
  // The element count.
  uint32_t Hash() override;
  // "<%& %#p> { count = %u, values = (\n", "\t%u : %@\n" per element, ") }".
  void Describe(IQKStringAppender &out) override;
  // Owned; the default body makes a new List of the same elements.
  IQKList *Copy() override = 0;
  IQKIterator *Iterator() override;
  void Get(IQKType **out) override;
  bool Contains(IQKType *object) override;

  // The element at `index`, borrowed.
  virtual IQKType *Get(int index) = 0;
  // The borrowed elements of `range` into `out`.
  virtual void Get(IQKType **out, util::QKRange range) = 0;

  // The first index whose element equals `object`, or -1; the range form
  // scans from its location to its end.
  int IndexOf(IQKType *object);
  int IndexOf(IQKType *object, util::QKRange range);
  // The last index whose element equals `object`, or -1. The range form
  // scans downward and returns the match's offset from the range's location.
  int LastIndexOf(IQKType *object);
  int LastIndexOf(IQKType *object, util::QKRange range);
  // An autoreleased new List of the elements of `range`.
  IQKList *SubArray(util::QKRange range);
  // An autoreleased iterator from the last element to the first.
  IQKIterator *ReverseIterator();

  // Lists of the n items in order. n = 0 ignores `items`; n < 0 throws
  // QKIllegalArgument "length < 0"; a null array or item QKNullPtr.
  static IQKList *List(int n, IQKType **items);
  static base::QKRef<IQKList> Create(int n, IQKType **items);
  // Lists of a collection's elements.
  static IQKList *List(IQKCollection *collection);
  static base::QKRef<IQKList> Create(IQKCollection *collection);
  // Lists of `first` and the following arguments up to the first null one.
  static IQKList *ListWithArgs(IQKType *first, ...);
  static base::QKRef<IQKList> CreateWithArgs(IQKType *first, ...);
  static base::QKRef<IQKList> CreateWithArgs(IQKType *first, base::QKVaList args);

 protected:
  // The checks of n items: n < 0, a null array or a null item throw.
  static void CheckItems(int n, IQKType *const *items);
};

}  // namespace data
}  // namespace qkfoundation
