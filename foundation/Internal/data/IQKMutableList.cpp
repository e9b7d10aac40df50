/*
 * Expresses the bulk edits of a mutable list through the single-step Add, Insert and Remove that
 * the concrete list implements. Operations that take a collection first pass it through
 * StableSource, so a list can be added to, inserted into or removed from itself. Each edit returns
 * the list for chaining.
 */
#include "data/IQKMutableList.h"

#include "base/QKAssert.h"
#include "base/QKExceptions.h"
#include "data/IQKIterator.h"
#include "data/IQKNull.h"
#include "data/MutableList.h"

namespace qkfoundation {
namespace data {
namespace {

// The collection to walk while this list changes: a snapshot when it is the
// list itself, whose positions the changes would move.
IQKCollection *StableSource(IQKMutableList *list, IQKCollection *collection,
                            base::QKRef<IQKList> &snapshot) {
  base::QKAssert::CheckNotNull(collection);
  if (collection != list) return collection;
  // The caller's reference owns the copy and keeps it alive for the whole walk.
  snapshot = base::QKAdopt(list->Copy());
  return snapshot.Get();
}

}  // namespace

IQKMutableList &IQKMutableList::Add(IQKType *item) {
  return Add(1, &item);
}

IQKMutableList &IQKMutableList::Remove(IQKType *object) {
  return RemoveInRange(object, util::QKRange{0, static_cast<uint64_t>(Count())});
}

IQKMutableList &IQKMutableList::RemoveInRange(IQKType *object, util::QKRange range) {
  base::QKAssert::CheckRange(range, static_cast<unsigned long>(Count()));
  // `object` may be borrowed from this very list: the scan must not free it.
  base::QKRef<IQKType> keep(object);
  const int location = static_cast<int>(range.location);
  // Going down keeps the indexes still to be visited valid, since a removal moves only later
  // elements. In [a, x, x, b], removing x takes index 2, then index 1.
  for (int i = static_cast<int>(range.End()) - 1; i >= location; --i) {
    if (Get(i)->Equals(object)) Remove(util::QKRange{static_cast<uint64_t>(i), 1});
  }
  return *this;
}

IQKMutableList &IQKMutableList::RemoveAll(IQKCollection *collection) {
  base::QKRef<IQKList> snapshot;
  IQKIterator *iterator = StableSource(this, collection, snapshot)->Iterator();
  while (iterator->HasNext()) Remove(iterator->Next());
  return *this;
}

IQKMutableList &IQKMutableList::AddAll(IQKCollection *collection) {
  base::QKRef<IQKList> snapshot;
  IQKIterator *iterator = StableSource(this, collection, snapshot)->Iterator();
  while (iterator->HasNext()) Add(iterator->Next());
  return *this;
}

IQKMutableList &IQKMutableList::InsertAll(int index, IQKCollection *collection) {
  base::QKRef<IQKList> snapshot;
  IQKIterator *iterator = StableSource(this, collection, snapshot)->Iterator();
  // The position advances with each insertion to keep the source order: two elements inserted at 1
  // land at 1 and 2. Insert() sees the index only when there is an element, so an empty collection
  // leaves it unchecked.
  for (int at = index; iterator->HasNext(); ++at) Insert(at, iterator->Next());
  return *this;
}

IQKMutableList &IQKMutableList::SetSize(int n) {
  base::QKAssert::CheckSize(n);
  if (n > kMaxCount) base::QKOutOfMemory::Throw();
  const int count = Count();
  // Shrinking from 5 to 2 removes the range {2, 3}.
  if (n < count)
    return Remove(util::QKRange{static_cast<uint64_t>(n), static_cast<uint64_t>(count - n)});
  // The padding is a real object because a list holds no null pointers.
  IQKType *null = IQKNull::Null();
  for (int i = count; i < n; ++i) Add(1, &null);
  return *this;
}

IQKMutableList *IQKMutableList::List(int capacity) {
  return Create(capacity).AutoRelease();
}

base::QKRef<IQKMutableList> IQKMutableList::Create(int capacity) {
  // The capacity is validated but not passed on; it reserves nothing.
  base::QKAssert::CheckSize(capacity);
  return base::QKAdopt<IQKMutableList>(new MutableList());
}

}  // namespace data
}  // namespace qkfoundation
