#pragma once

#include "data/IQKMap.h"

namespace qkfoundation {
namespace data {

// An editable map. Each mutator returns the map itself; a null key throws
// QKNullPtr from Add, Set and Remove.
class IQKMutableMap : public IQKMap {
 public:
  // Inserts unless an equal key is present (then the old value stays).
  virtual IQKMutableMap &Add(IQKType *key, IQKType *value) = 0;
  // Replaces the value of an equal key; nothing when absent.
  virtual IQKMutableMap &Replace(IQKType *key, IQKType *value) = 0;
  // Replaces or inserts; the stored key stays the one first inserted.
  virtual IQKMutableMap &Set(IQKType *key, IQKType *value) = 0;
  // Removes the entry of an equal key; nothing when absent.
  virtual IQKMutableMap &Remove(IQKType *key) = 0;
  virtual IQKMutableMap &Clear() = 0;

  // Empty maps whose table is sized for `capacity` entries (a negative one
  // throws QKIllegalArgument "size < 0"). The capacity is only a hint: it is
  // capped, so a count read from outside cannot reserve memory up front.
  static IQKMutableMap *Map(int capacity);
  static base::QKRef<IQKMutableMap> Create(int capacity);
  // The most entries a capacity hint reserves room for.
  static constexpr int kMaxPresizedCapacity = 1024;
};

}  // namespace data
}  // namespace qkfoundation
