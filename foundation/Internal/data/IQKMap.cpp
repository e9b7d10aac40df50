/*
 * Implements map equality, description, copying and construction on top of the entry iterator,
 * Count() and Get(). The factories size a data::Map for the expected entries, adopt it, and then
 * fill its table directly, so a throw on the way releases the partly built map. The Map forms
 * autorelease the owned result of the matching Create, and the variadic forms end up in the
 * overload that takes a QKVaList.
 */
#include "data/IQKMap.h"

#include "base/QKAssert.h"
#include "base/QKVarArgs.h"
#include "data/IQKMutableMap.h"
#include "data/IQKStringAppender.h"
#include "data/Map.h"

namespace qkfoundation {
namespace data {
namespace {

// Whether `map` stores an entry under a key equal to `key` (for a key whose
// Get answered null, which also means absent).
bool HasKey(IQKMap *map, IQKType *key) {
  IQKMap::Iterator *entries = map->EntryIterator();
  while (entries->HasNext()) {
    if (key->Equals(entries->Next().key)) return true;
  }
  return false;
}

}  // namespace

// Checking one direction is enough: with equal counts and no key stored twice, finding each of
// this map's entries in the other leaves no room there for an extra one.
bool IQKMap::Equals(IQKType *other) {
  if (other == this) return true;
  auto *map = dynamic_cast<IQKMap *>(other);
  if (!map) return false;
  if (map->Count() != Count()) return false;
  Iterator *entries = EntryIterator();
  while (entries->HasNext()) {
    const KeyValue entry = entries->Next();
    IQKType *theirs = map->Get(entry.key);
    if (entry.value) {
      if (!entry.value->Equals(theirs)) return false;
    } else if (theirs || !HasKey(map, entry.key)) {
      return false;
    }
  }
  return true;
}

// Based on the count alone, so that equal maps hash alike whatever their iteration order.
uint32_t IQKMap::Hash() {
  return static_cast<uint32_t>(Count());
}

void IQKMap::Describe(IQKStringAppender &out) {
  IQKType::Describe(out);
  out.AppendFormat(" { count = %u, pairs = (\n", static_cast<unsigned>(Count()));
  Iterator *entries = EntryIterator();
  while (entries->HasNext()) {
    const KeyValue entry = entries->Next();
    out.AppendFormat("\t%@ = %@\n", entry.key, entry.value);
  }
  out.AppendAscii(") }");
}

IQKMap *IQKMap::Copy() {
  return Create(this).Detach();
}

IQKMutableMap *IQKMap::MutableMap() {
  auto copy = IQKMutableMap::Create(0);
  Iterator *entries = EntryIterator();
  while (entries->HasNext()) {
    const KeyValue entry = entries->Next();
    copy->Add(entry.key, entry.value);
  }
  return copy.AutoRelease();
}

IQKMap *IQKMap::Map(IQKType **keys, IQKType **values, int n) {
  return Create(keys, values, n).AutoRelease();
}

base::QKRef<IQKMap> IQKMap::Create(IQKType **keys, IQKType **values, int n) {
  // Every pair is checked before the map is allocated, so bad input fails without adding anything.
  if (n != 0) {
    base::QKAssert::CheckBlock(n, keys);
    base::QKAssert::CheckNotNull(values);
    for (int i = 0; i < n; ++i) {
      base::QKAssert::CheckNotNull(keys[i]);
      base::QKAssert::CheckNotNull(values[i]);
    }
  }
  auto *made = new data::Map(n);
  auto map = base::QKAdopt<IQKMap>(made);
  for (int i = 0; i < n; ++i) made->table_.Add(keys[i], values[i]);
  return map;
}

IQKMap *IQKMap::Map(IQKMap *source) {
  return Create(source).AutoRelease();
}

base::QKRef<IQKMap> IQKMap::Create(IQKMap *source) {
  base::QKAssert::CheckNotNull(source);
  auto *made = new data::Map(source->Count());
  auto map = base::QKAdopt<IQKMap>(made);
  Iterator *entries = source->EntryIterator();
  while (entries->HasNext()) {
    const KeyValue entry = entries->Next();
    made->table_.Add(entry.key, entry.value);
  }
  return map;
}

IQKMap *IQKMap::MapWithArgs(IQKType *key, IQKType *value, ...) {
  base::QKRef<IQKMap> map;
  QK_WITH_VARARGS(value, map = CreateWithArgs(key, value, args));
  return map.AutoRelease();
}

base::QKRef<IQKMap> IQKMap::CreateWithArgs(IQKType *key, IQKType *value, ...) {
  base::QKRef<IQKMap> map;
  QK_WITH_VARARGS(value, map = CreateWithArgs(key, value, args));
  return map;
}

base::QKRef<IQKMap> IQKMap::CreateWithArgs(IQKType *key, IQKType *value, base::QKVaList args) {
  int pairs = 0;
  // A null key or value up front means an empty map, and the argument list is then left unread.
  if (key && value) {
    pairs = 1;
    va_list counting;
    // Counts on a copy, so args still points at the second pair for the loop below. The && stops
    // at a null key without reading past it: k1, v1, k2, null counts one pair, and k1, v1, k2, v2,
    // null counts two.
    va_copy(counting, args.Get());
    while (va_arg(counting, IQKType *) && va_arg(counting, IQKType *)) ++pairs;
    va_end(counting);
  }
  auto *made = new data::Map(pairs);
  auto map = base::QKAdopt<IQKMap>(made);
  for (int i = 0; i < pairs; ++i) {
    // The first pair arrives in the named parameters; later ones come from args, key before value.
    if (i > 0) {
      key = va_arg(args.Get(), IQKType *);
      value = va_arg(args.Get(), IQKType *);
    }
    made->table_.Add(key, value);
  }
  return map;
}

}  // namespace data
}  // namespace qkfoundation
