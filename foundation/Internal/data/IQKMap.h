#pragma once

#include "base/QKRef.h"
#include "base/QKVarArgs.h"
#include "util/IQKCloning.h"

namespace qkfoundation {
namespace data {
class IQKMutableMap;

// A map from keys to values, both reference-counted objects, compared with
// their own Equals and spread over buckets with their own Hash. A copyable
// key is stored as its own Copy(), so it cannot change inside the map. Keys
// are never null; values of a mutable map may be.
//
// Every walk over a map (description, equality, copies, the value stream)
// follows the entry iterator's order: ascending bucket, then chain order.
class IQKMap : public util::IQKCloning {
 public:
  // One entry, both borrowed.
  struct KeyValue {
    IQKType *key;
    IQKType *value;
  };

  // A walk over the entries. It does not retain the map, which must outlive
  // it and stay unchanged meanwhile.
  class Iterator : public IQKType {
   public:
    virtual bool HasNext() = 0;
    // QKIllegalState "Iterator at end" past the last entry.
    virtual KeyValue Next() = 0;
  };

  // Same count, and every stored value equals the other map's value of the
  // same key (a null value only another null value stored under that key).
  bool Equals(IQKType *other) override;
  // The entry count.
  uint32_t Hash() override;
  // "<%& %#p> { count = %u, pairs = (\n", "\t%@ = %@\n" per entry, ") }".
  void Describe(IQKStringAppender &out) override;
  // Owned; the default makes a new Map with the same entries.
  IQKMap *Copy() override;

  virtual int Count() = 0;
  // The value stored under a key equal to `key`, borrowed; null when none
  // (and for a null key).
  virtual IQKType *Get(IQKType *key) = 0;
  // Whether `value` equals some stored value (null: whether a null value is
  // stored).
  virtual bool ContainsValue(IQKType *value) = 0;
  // A new autoreleased entry iterator.
  virtual Iterator *EntryIterator() = 0;

  // An autoreleased new mutable map with every entry of this one.
  IQKMutableMap *MutableMap();

  // Maps of the n pairs added in order (of equal keys the first pair
  // wins). When n is not 0: n < 0 throws QKIllegalArgument "length < 0", a
  // null array, key or value QKNullPtr.
  static IQKMap *Map(IQKType **keys, IQKType **values, int n);
  static base::QKRef<IQKMap> Create(IQKType **keys, IQKType **values, int n);
  // Maps of a source map's entries.
  static IQKMap *Map(IQKMap *source);
  static base::QKRef<IQKMap> Create(IQKMap *source);
  // Maps of the pairs key, value, key, value ... up to the first null
  // argument; a key left without a value is ignored.
  static IQKMap *MapWithArgs(IQKType *key, IQKType *value, ...);
  static base::QKRef<IQKMap> CreateWithArgs(IQKType *key, IQKType *value, ...);
  static base::QKRef<IQKMap> CreateWithArgs(IQKType *key, IQKType *value, base::QKVaList args);
};

}  // namespace data
}  // namespace qkfoundation
