#pragma once

#include "base/IQKType.h"

namespace qkfoundation {
namespace data {

// A one-way walk over a collection. Next() returns the element borrowed.
class IQKIterator : public IQKType {
 public:
  virtual bool HasNext() = 0;
  virtual IQKType *Next() = 0;
};

}  // namespace data
}  // namespace qkfoundation
