#include "impl/QKProtector.h"

#include <typeinfo>

#include "base/QKExceptionText.h"
#include "base/QKRef.h"
#include "data/IQKString.h"
#include "impl/UTF16Builder.h"
#include "util/QKDebug.h"
#include "util/QKLog.h"

namespace qkfoundation {
namespace impl {
namespace {

// Set once this thread is on the fatal path: a failure while the line is
// written (which may reach AutoRelease or a monitor again) ends the process
// at once instead of coming back here.
thread_local bool tFatal = false;

// Writes the FATAL line that `compose` builds, as best it can, then ends the
// process.
template <class Compose>
[[noreturn]] void Die(const char *where, Compose &&compose) noexcept {
  if (!tFatal) {
    tFatal = true;
    try {
      UTF16BuilderT<255> line;
      line.AppendFormat("Fatal error in %s", where ? where : "(null)");
      compose(line);
      base::QKRef<data::IQKString> message = line.CreateString(line.Length());
      util::QKLog::Log(util::IQKLog::FATAL, message.Get());
    } catch (...) {
    }
  }
  std::terminate();
}

}  // namespace

void QKProtector::Terminate(const char *where, const char *what) noexcept {
  Die(where, [what](UTF16Builder &line) { line.AppendFormat("\n - %s", what); });
}

void QKProtector::Unexpected(const char *where, base::IQKException &e) noexcept {
  Die(where, [&e](UTF16Builder &line) {
    line.AppendAscii("\n");
    base::QKExceptionText::Append(line, e);
  });
}

void QKProtector::Unexpected(const char *where, const std::exception &e) noexcept {
  Die(where, [&e](UTF16Builder &line) {
    line.AppendAscii("\n");
    util::QKDebug::TypeName(typeid(e), line);
    line.AppendFormat(" - %s", e.what());
  });
}

void QKProtector::Unexpected(const char *where) noexcept {
  Die(where, [](UTF16Builder &) {});
}

}  // namespace impl
}  // namespace qkfoundation
