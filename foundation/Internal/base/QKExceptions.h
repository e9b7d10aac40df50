#pragma once

// The general-purpose members of the exception family, one class each
// (QKOutOfMemory, QKNullPtr, QKBadCast, QKIllegalArgument, ...). Their base
// QKException is in QKException.h, the root in IQKException.h.

#include <typeinfo>

#include "base/QKException.h"
#include "util/QKRange.h"

namespace qkfoundation {
class IQKType;

namespace base {

// The general-purpose exceptions. Every Throw is static and never returns;
// the format forms take the foundation's formatter conversions ("%@", "%&").
// Outside text goes in as an argument ("%s", "%@"), never as the format.

// "Out of memory".
class QKOutOfMemory : public QKException {
 public:
  QKOutOfMemory();
  [[noreturn]] static void Throw();
};

// The empty message.
class QKNullPtr : public QKException {
 public:
  using QKException::QKException;
  [[noreturn]] static void Throw();
};

// "Cannot cast <%&> to <%@>": the object's class, then the target type.
class QKBadCast : public QKException {
 public:
  using QKException::QKException;
  [[noreturn]] static void Throw(const std::type_info &target, IQKType *object);
};

class QKIllegalArgument : public QKException {
 public:
  using QKException::QKException;
  [[noreturn]] static void Throw(const char *format, ...);
};

class QKIllegalState : public QKException {
 public:
  using QKException::QKException;
  [[noreturn]] static void Throw(const char *format, ...);
};

// "Index out of bounds %d  [%d:%d]": the index, then the range's location and
// end, each as a 32-bit integer.
class QKOutOfRange : public QKException {
 public:
  using QKException::QKException;
  [[noreturn]] static void Throw(long index, util::QKRange range);
  [[noreturn]] static void Throw(long index, long count);
  [[noreturn]] static void Throw(const char *format, ...);
};

class QKUnsupportedOperation : public QKException {
 public:
  using QKException::QKException;
  [[noreturn]] static void Throw(const char *format, ...);
};

class QKAbort : public QKException {
 public:
  using QKException::QKException;
  [[noreturn]] static void Throw(const char *format, ...);
};

// "function not implemented: %s" with the operation's signature text.
class QKNotYetImplemented : public QKException {
 public:
  using QKException::QKException;
  [[noreturn]] static void Throw(const char *function);
};

}  // namespace base
}  // namespace qkfoundation
