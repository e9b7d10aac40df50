#pragma once

// The exception family, in these headers:
//   base/IQKException.h      the root, IQKException (this file)
//   base/QKException.h       QKException, the base of every concrete exception
//   base/QKExceptions.h      the general-purpose family members (QKNullPtr,
//                            QKIllegalArgument, QKOutOfRange, ...)
//   base/QKExceptionText.h   the texts that describe an exception
//   system/QKSysError.h      failed system calls; system/PosixError.h picks
//                            the member by errno
//   io/QKEndOfFile.h, io/QKTimeOut.h, io/QKFileErrors.h   I/O failures
//   ncomm/NCException.h      a failure reported by the request-service peer

#include "util/IQKLog.h"

namespace qkfoundation {
namespace data {
class IQKString;
}
namespace util {
class IQKStackTrace;
}

namespace base {

// The root of the foundation's exception family. Not an IQKType and not a
// standard exception: thrown by value, caught as IQKException&.
class IQKException {
 public:
  virtual ~IQKException();
  // The message, borrowed from the exception. The body gives the empty
  // string to a subclass that calls it.
  virtual data::IQKString *What() = 0;
  // The stack trace captured at construction, borrowed; null here.
  virtual util::IQKStackTrace *Trace();
  // "%&: %@\nTrace: %@" (or without the trace) at the given level.
  virtual void Log(util::IQKLog::Level level);

  // Autoreleased demangled name of the dynamic class.
  data::IQKString *ClassName();

  // Throw a plain QKException.
  [[noreturn]] static void Throw(data::IQKString *message);
  [[noreturn]] static void Throw(const char *format, ...);
};

}  // namespace base
}  // namespace qkfoundation
