/*
 * Builds the common list behaviour on Count() and the two indexed Get overloads that a concrete
 * list supplies. Equality, searching and description fetch one element at a time, whereas SubArray
 * takes a whole range at once. SubArray and the factories for collections and argument lists fill
 * the slots of a new List with borrowed pointers first and call RetainElements() after that, which
 * makes the list an owner. The List forms autorelease what the Create forms return owned.
 */
#include "data/IQKList.h"

#include <algorithm>

#include "base/QKAssert.h"
#include "base/QKVarArgs.h"
#include "data/IQKStringAppender.h"
#include "data/List.h"
#include "data/ListIter.h"

namespace qkfoundation {
namespace data {
namespace {

unsigned long CountOf(IQKList *list) {
  return static_cast<unsigned long>(list->Count());
}

}  // namespace

// The n == 0 exit comes first, so an empty list may be asked for with a null array.
void IQKList::CheckItems(int n, IQKType *const *items) {
  if (n == 0) return;
  base::QKAssert::CheckBlock(n, items);
  for (int i = 0; i < n; ++i) base::QKAssert::CheckNotNull(items[i]);
}

bool IQKList::Equals(IQKType *other) {
  if (other == this) return true;
  auto *list = dynamic_cast<IQKList *>(other);
  if (!list) return false;
  const int count = Count();
  if (list->Count() != count) return false;
  for (int i = 0; i < count; ++i) {
    if (!Get(i)->Equals(list->Get(i))) return false;
  }
  return true;
}

// Equal lists have equal counts, so this agrees with Equals; lists of the same length all collide.
uint32_t IQKList::Hash() {
  return static_cast<uint32_t>(Count());
}

void IQKList::Describe(IQKStringAppender &out) {
  IQKType::Describe(out);
  const int count = Count();
  out.AppendFormat(" { count = %u, values = (\n", static_cast<unsigned>(count));
  for (int i = 0; i < count; ++i) {
    out.AppendFormat("\t%u : %@\n", static_cast<unsigned>(i), Get(i));
  }
  out.AppendAscii(") }");
}

IQKList *IQKList::Copy() {
  return Create(this).Detach();
}

IQKIterator *IQKList::Iterator() {
  return IQKType::AutoRelease(new ListIter(this, 0, Count(), 1));
}

IQKIterator *IQKList::ReverseIterator() {
  const int count = Count();
  if (count == 0) return IQKType::AutoRelease(new ListIter(this, 0, 0, 1));
  // The end is exclusive, so going down it is -1: three elements give start 2, end -1, step -1 and
  // visit 2, 1, 0.
  return IQKType::AutoRelease(new ListIter(this, count - 1, -1, -1));
}

void IQKList::Get(IQKType **out) {
  Get(out, util::QKRange{0, CountOf(this)});
}

bool IQKList::Contains(IQKType *object) {
  return IndexOf(object) >= 0;
}

int IQKList::IndexOf(IQKType *object) {
  return IndexOf(object, util::QKRange{0, CountOf(this)});
}

int IQKList::IndexOf(IQKType *object, util::QKRange range) {
  base::QKAssert::CheckRange(range, CountOf(this));
  const int end = static_cast<int>(range.End());
  for (int i = static_cast<int>(range.location); i < end; ++i) {
    // The result is an index into the whole list, not into the range: a match at 4 in the range
    // {2, 3} returns 4.
    if (Get(i)->Equals(object)) return i;
  }
  return -1;
}

int IQKList::LastIndexOf(IQKType *object) {
  for (int i = Count() - 1; i >= 0; --i) {
    if (Get(i)->Equals(object)) return i;
  }
  return -1;
}

int IQKList::LastIndexOf(IQKType *object, util::QKRange range) {
  base::QKAssert::CheckRange(range, CountOf(this));
  const int location = static_cast<int>(range.location);
  for (int i = static_cast<int>(range.End()) - 1; i >= location; --i) {
    // Unlike IndexOf, this counts from the range's start: a match at 4 in the range {2, 3} returns
    // 2.
    if (Get(i)->Equals(object)) return i - location;
  }
  return -1;
}

IQKList *IQKList::SubArray(util::QKRange range) {
  base::QKAssert::CheckRange(range, CountOf(this));
  auto list = base::QKAdopt<IQKList>(data::List::Allocate(static_cast<int>(range.length)));
  auto *made = static_cast<data::List *>(list.Get());
  Get(made->Elements(), range);
  made->RetainElements();
  return list.AutoRelease();
}

IQKList *IQKList::List(int n, IQKType **items) {
  return Create(n, items).AutoRelease();
}

base::QKRef<IQKList> IQKList::Create(int n, IQKType **items) {
  CheckItems(n, items);
  return base::QKAdopt<IQKList>(data::List::New(n, items));
}

IQKList *IQKList::List(IQKCollection *collection) {
  return Create(collection).AutoRelease();
}

base::QKRef<IQKList> IQKList::Create(IQKCollection *collection) {
  base::QKAssert::CheckNotNull(collection);
  data::List *made = data::List::Allocate(collection->Count());
  // Adopted before the collection writes into it, so that a throw from Get() still releases the
  // new list.
  auto list = base::QKAdopt<IQKList>(made);
  try {
    collection->Get(made->Elements());
  } catch (...) {
    // The slots may hold borrowed pointers that the list must not release.
    std::fill_n(made->Elements(), made->count_, nullptr);
    throw;
  }
  made->RetainElements();
  return list;
}

IQKList *IQKList::ListWithArgs(IQKType *first, ...) {
  base::QKRef<IQKList> list;
  QK_WITH_VARARGS(first, list = CreateWithArgs(first, args));
  return list.AutoRelease();
}

base::QKRef<IQKList> IQKList::CreateWithArgs(IQKType *first, ...) {
  base::QKRef<IQKList> list;
  QK_WITH_VARARGS(first, list = CreateWithArgs(first, args));
  return list;
}

base::QKRef<IQKList> IQKList::CreateWithArgs(IQKType *first, base::QKVaList args) {
  if (!first) return base::QKAdopt<IQKList>(data::List::Allocate(0));
  int count = 1;
  va_list counting;
  // The arguments are walked twice, and counting on a copy leaves args at its start for the second
  // pass. With first A followed by B, C and null, count ends at 3 and the fill loop reads just B
  // and C.
  va_copy(counting, args.Get());
  while (va_arg(counting, IQKType *)) ++count;
  va_end(counting);
  data::List *made = data::List::Allocate(count);
  IQKType **elements = made->Elements();
  elements[0] = first;
  for (int i = 1; i < count; ++i) elements[i] = va_arg(args.Get(), IQKType *);
  made->RetainElements();
  return base::QKAdopt<IQKList>(made);
}

}  // namespace data
}  // namespace qkfoundation
