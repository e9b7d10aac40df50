/*
 * Looks up each element of the argument with Contains and stops at the first miss; the iterator is
 * autoreleased, so nothing releases it here.
 */
#include "data/IQKCollection.h"

#include "base/QKAssert.h"
#include "data/IQKIterator.h"

namespace qkfoundation {
namespace data {

bool IQKCollection::ContainsAll(IQKCollection *collection) {
  base::QKAssert::CheckNotNull(collection);
  IQKIterator *iterator = collection->Iterator();
  while (iterator->HasNext()) {
    if (!Contains(iterator->Next())) return false;
  }
  return true;
}

}  // namespace data
}  // namespace qkfoundation
