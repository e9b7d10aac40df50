#pragma once

#include "data/IQKList.h"

namespace qkfoundation {
namespace data {

// An immutable list: the count and the element pointers inline after the
// object, in one zero-filled allocation.
class List : public IQKList {
 public:
  // A list of the n items, each retained; the caller has checked them.
  static List *New(int n, IQKType *const *items);
  ~List() override;

  // Immutable: retains and returns itself.
  IQKList *Copy() override;
  int Count() override;
  IQKType *Get(int index) override;
  void Get(IQKType **out, util::QKRange range) override;
  using IQKList::Get;

 private:
  // The factories of IQKList fill the slots of a new list in place.
  friend class IQKList;

  explicit List(int count) : count_(count) {}
  // A list of n null slots; the destructor skips null slots.
  static List *Allocate(int n);
  IQKType **Elements();
  // Takes the list's own reference to the borrowed pointers in its slots.
  void RetainElements();

  int count_;
};

}  // namespace data
}  // namespace qkfoundation
