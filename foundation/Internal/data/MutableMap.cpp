#include "data/MutableMap.h"

#include <algorithm>

#include "base/QKAssert.h"

namespace qkfoundation {
namespace data {

IQKMutableMap *IQKMutableMap::Map(int capacity) {
  return Create(capacity).AutoRelease();
}

base::QKRef<IQKMutableMap> IQKMutableMap::Create(int capacity) {
  base::QKAssert::CheckSize(capacity);
  return base::QKAdopt<IQKMutableMap>(
      new data::MutableMap(std::min(capacity, kMaxPresizedCapacity)));
}

int MutableMap::Count() {
  return table_.Count();
}

IQKType *MutableMap::Get(IQKType *key) {
  return table_.GetValue(key);
}

bool MutableMap::ContainsValue(IQKType *value) {
  return table_.ContainsValue(value);
}

IQKMap::Iterator *MutableMap::EntryIterator() {
  return table_.EntryIterator();
}

IQKMutableMap &MutableMap::Add(IQKType *key, IQKType *value) {
  table_.Add(key, value);
  return *this;
}

IQKMutableMap &MutableMap::Replace(IQKType *key, IQKType *value) {
  table_.Replace(key, value);
  return *this;
}

IQKMutableMap &MutableMap::Set(IQKType *key, IQKType *value) {
  table_.Set(key, value);
  return *this;
}

IQKMutableMap &MutableMap::Remove(IQKType *key) {
  table_.Remove(key);
  return *this;
}

IQKMutableMap &MutableMap::Clear() {
  table_.Clear();
  return *this;
}

}  // namespace data
}  // namespace qkfoundation
