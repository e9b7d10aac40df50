#pragma once

#include "data/IQKIterator.h"

namespace qkfoundation {
namespace data {
class IQKList;

// The iterator of every list, forward or reverse. It borrows the list, which
// must outlive it.
class ListIter : public IQKIterator {
 public:
  ListIter(IQKList *list, int current, int limit, int step)
      : list_(list), current_(current), limit_(limit), step_(step) {}

  bool HasNext() override;
  // QKIllegalState "current_ == limit_" at the end.
  IQKType *Next() override;

 private:
  IQKList *list_;
  int current_;
  int limit_;
  int step_;
};

}  // namespace data
}  // namespace qkfoundation
