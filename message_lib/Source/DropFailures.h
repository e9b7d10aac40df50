#ifndef KESTRO_DROPFAILURES_H
#define KESTRO_DROPFAILURES_H

#include <cxxabi.h>

#include "base/QKForcedUnwind.h"

namespace ostrel {
namespace kestro {
namespace impl {

// Calls `call` and drops any exception of it, except the unwind of a thread
// that ends inside it (it exits, or is cancelled), which goes on.
template <class Call>
QK_PASSES_FORCED_UNWIND void DropFailures(Call &&call) {
  try {
    call();
  } catch (abi::__forced_unwind &) {
    throw;
  } catch (...) {
  }
}

}  // namespace impl
}  // namespace kestro
}  // namespace ostrel

#endif  // KESTRO_DROPFAILURES_H
