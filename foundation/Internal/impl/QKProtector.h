#pragma once

#include <cxxabi.h>

#include <exception>

#include "base/IQKException.h"
#include "base/QKForcedUnwind.h"

namespace qkfoundation {
namespace impl {

// The fatal path: one FATAL line beginning "Fatal error in ", then the end of
// the process. `where` is the signature text of the operation that failed.
class QKProtector {
 public:
  // "Fatal error in %s\n - %s", then std::terminate.
  [[noreturn]] static void Terminate(const char *where, const char *what) noexcept;
  // With the exception's class, message and trace, then std::terminate (the
  // language has no unexpected-exception handler any more).
  [[noreturn]] static void Unexpected(const char *where, base::IQKException &e) noexcept;
  [[noreturn]] static void Unexpected(const char *where, const std::exception &e) noexcept;
  [[noreturn]] static void Unexpected(const char *where) noexcept;

  // Runs `body`; an exception that leaves it ends the process through the
  // matching Unexpected. The firewall of operations that must not fail. The
  // unwind of a thread that ends inside `body` (it exits, or is cancelled in
  // a wait) is no failure and goes on: it ends that thread alone.
  template <class Body>
  QK_PASSES_FORCED_UNWIND static decltype(auto) Protect(const char *where, Body &&body) {
    try {
      return body();
    } catch (abi::__forced_unwind &) {
      throw;
    } catch (base::IQKException &e) {
      Unexpected(where, e);
    } catch (const std::exception &e) {
      Unexpected(where, e);
    } catch (...) {
      Unexpected(where);
    }
  }
};

}  // namespace impl
}  // namespace qkfoundation
