#include "data/Map.h"

namespace qkfoundation {
namespace data {

IQKMap *Map::Copy() {
  return IQKType::Retain(this);
}

int Map::Count() {
  return table_.Count();
}

IQKType *Map::Get(IQKType *key) {
  return table_.GetValue(key);
}

bool Map::ContainsValue(IQKType *value) {
  return table_.ContainsValue(value);
}

IQKMap::Iterator *Map::EntryIterator() {
  return table_.EntryIterator();
}

}  // namespace data
}  // namespace qkfoundation
