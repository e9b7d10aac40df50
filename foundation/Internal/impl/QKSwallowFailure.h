#pragma once

#include <exception>

#include "base/IQKException.h"

namespace qkfoundation {
namespace impl {

// Runs one step of a clean-up path (closing a channel, a last word to a peer
// that may be gone, a setting the next call does not depend on) and swallows
// a failure of the foundation's family or a standard exception. The resource
// is being given up anyway, and the failure that led here, or the caller's
// own result, is the one to report. Anything else passes. The counterpart of
// QKProtector::Protect, which ends the process instead.
template <class Body>
void QKSwallowFailure(Body &&body) {
  try {
    body();
  } catch (base::IQKException &) {
  } catch (std::exception &) {
  }
}

}  // namespace impl
}  // namespace qkfoundation
