#pragma once

#include "data/IQKMutableMap.h"
#include "impl/HashMap.h"

namespace qkfoundation {
namespace data {

// An editable map over one hash table.
class MutableMap : public IQKMutableMap {
 public:
  explicit MutableMap(int expected) : table_(expected) {}

  int Count() override;
  IQKType *Get(IQKType *key) override;
  bool ContainsValue(IQKType *value) override;
  Iterator *EntryIterator() override;

  IQKMutableMap &Add(IQKType *key, IQKType *value) override;
  IQKMutableMap &Replace(IQKType *key, IQKType *value) override;
  IQKMutableMap &Set(IQKType *key, IQKType *value) override;
  IQKMutableMap &Remove(IQKType *key) override;
  IQKMutableMap &Clear() override;

  // The table, for inspection.
  const impl::HashMap &Table() const { return table_; }

 private:
  impl::HashMap table_;
};

}  // namespace data
}  // namespace qkfoundation
