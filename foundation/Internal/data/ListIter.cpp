#include "data/ListIter.h"

#include "base/QKExceptions.h"
#include "data/IQKList.h"

namespace qkfoundation {
namespace data {

bool ListIter::HasNext() {
  return current_ != limit_;
}

IQKType *ListIter::Next() {
  if (current_ == limit_) base::QKIllegalState::Throw("current_ == limit_");
  // Through Get, so a list that shrank below the position throws.
  IQKType *element = list_->Get(current_);
  current_ += step_;
  return element;
}

}  // namespace data
}  // namespace qkfoundation
