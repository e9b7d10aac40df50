#pragma once

#include "data/IQKMap.h"
#include "impl/HashMap.h"

namespace qkfoundation {
namespace data {

// An immutable map; the factories of IQKMap fill it.
class Map : public IQKMap {
 public:
  explicit Map(int expected) : table_(expected) {}

  // Immutable: retains and returns itself.
  IQKMap *Copy() override;
  int Count() override;
  IQKType *Get(IQKType *key) override;
  bool ContainsValue(IQKType *value) override;
  Iterator *EntryIterator() override;

 private:
  friend class IQKMap;
  impl::HashMap table_;
};

}  // namespace data
}  // namespace qkfoundation
