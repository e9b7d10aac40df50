#include "base/QKAssert.h"
#include "base/QKExceptions.h"
#include "data/IQKMutableList.h"
#include "data/IQKString.h"

namespace qkfoundation {
namespace data {

IQKMutableList *IQKString::Separate(IQKString *separator) {
  base::QKAssert::CheckNotNull(separator);
  // An empty separator would be found at the same place for ever.
  if (separator->IsEmpty()) base::QKIllegalArgument::Throw("empty separator");
  IQKMutableList *pieces = IQKMutableList::List(0);
  const uint64_t length = static_cast<uint64_t>(Length());
  uint64_t start = 0;
  for (;;) {
    const util::QKRange found = Find(separator, util::QKRange{start, length - start});
    if (found.IsNotFound()) {
      pieces->Add(SubString(util::QKRange{start, length - start}));
      return pieces;
    }
    pieces->Add(SubString(util::QKRange{start, found.location - start}));
    start = found.End();
  }
}

}  // namespace data
}  // namespace qkfoundation
