/*
 * Builds a message from a format, an error number and the system's text for it, then throws the
 * exception class that the number selects. The overloads that take a call name go through the
 * format ones, and those through the ones with a finished message, where the class is chosen. The
 * Data overloads follow the same path but test for EPIPE before they join the plain one.
 */
#include "system/PosixError.h"

#include <cerrno>
#include <cstring>

#include "base/QKVarArgs.h"
#include "data/IQKString.h"
#include "data/QKStringLiteral.h"
#include "impl/UTF16Builder.h"
#include "io/QKEndOfFile.h"
#include "io/QKFileErrors.h"
#include "system/QKSysError.h"

namespace qkfoundation {
namespace system {

using base::QKRef;
using data::IQKString;

char const *const PosixError::kDomain = "Posix";

char const *PosixError::Describe(int code) {
  // strerrordesc_np gives the fixed English text (never a buffer that a
  // later call rewrites) and null for codes it does not know; 0 is no error.
  if (code <= 0) return "N/A";
  char const *text = strerrordesc_np(code);
  return text ? text : "N/A";
}

IQKString *PosixError::ToString(int code) {
  char const *text = Describe(code);
  return data::QKStringMakeLiteral(text, std::strlen(text));
}

// On Linux, where ENOENT is 2, Throw("open", ENOENT) arrives here with "%s() failed" and gives
// "open() failed <2: No such file or directory>".
QKRef<IQKString> PosixError::CreateMessage(int code, char const *format, base::QKVaList args) {
  impl::UTF16BuilderT<255> builder;
  builder.AppendFormat(format, args);
  builder.AppendFormat(" <%d: %s>", code, Describe(code));
  return builder.CreateString(builder.Length());
}

void PosixError::Throw(IQKString *message, int code) {
  // By name: the numbers differ between systems.
  switch (code) {
    case ENOENT:
    case ENOTDIR:
      throw io::QKFileNotFound(message, kDomain, code);
    case EACCES:
      throw QKAccessDenied(message, kDomain, code);
    case EEXIST:
      throw io::QKFileExists(message, kDomain, code);
    case ENOSPC:
    case EDQUOT:
      throw io::QKDiskFull(message, kDomain, code);
    default:
      throw QKSysError(message, kDomain, code);
  }
}

void PosixError::Throw(char const *name) {
  // Read before anything else runs, since formatting and allocation may overwrite errno.
  int code = errno;
  Throw(name, code);
}

void PosixError::Throw(char const *name, int code) {
  // The name is an argument, not the format, so a percent sign in it stays plain text.
  Throw(code, "%s() failed", name);
}

void PosixError::Throw(int code, char const *format, ...) {
  QKRef<IQKString> message;
  QK_WITH_VARARGS(format, message = CreateMessage(code, format, args));
  Throw(message.Get(), code);
}

void PosixError::Throw(Data const &data, char const *name) {
  int code = errno;
  Throw(data, name, code);
}

void PosixError::Throw(Data const &data, char const *name, int code) {
  Throw(data, code, "%s() failed", name);
}

void PosixError::Throw(Data const &data, int code, char const *format, ...) {
  QKRef<IQKString> message;
  QK_WITH_VARARGS(format, message = CreateMessage(code, format, args));
  Throw(data, message.Get(), code);
}

// The descriptor matters for EPIPE alone; with another code the result equals that of the plain
// form.
void PosixError::Throw(Data const &data, IQKString *message, int code) {
  // A write to a vanished peer is the end of that stream.
  if (code == EPIPE) throw io::QKEndOfFile(message, data.fd);
  Throw(message, code);
}

}  // namespace system
}  // namespace qkfoundation
