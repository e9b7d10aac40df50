#pragma once

#include "data/IQKMutableList.h"

namespace qkfoundation {
namespace data {

// A growable list over a heap array of element pointers.
class MutableList : public IQKMutableList {
 public:
  MutableList() = default;
  ~MutableList() override;

  IQKList *Copy() override;
  int Count() override;
  IQKType *Get(int index) override;
  void Get(IQKType **out, util::QKRange range) override;
  using IQKList::Get;

  IQKMutableList &Add(int n, IQKType **items) override;
  IQKMutableList &Insert(int index, IQKType *item) override;
  IQKMutableList &Set(int index, IQKType *item) override;
  IQKMutableList &Remove(util::QKRange range) override;
  using IQKMutableList::Add;
  using IQKMutableList::Remove;

  // Slots allocated: 0, or a power of two of at least 8.
  int Capacity() const { return capacity_; }

 private:
  // Makes room for `needed` elements in total: the smallest power of two of
  // at least max(needed, 8) slots; more than kMaxCount throws QKOutOfMemory.
  void Grow(long long needed);

  IQKType **items_ = nullptr;
  int count_ = 0;
  int capacity_ = 0;
};

}  // namespace data
}  // namespace qkfoundation
