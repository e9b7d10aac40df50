#pragma once

// QKExceptionText: the texts that describe an exception (class name, one-line
// description, trace). The family itself is listed in IQKException.h.

#include <typeinfo>

#include "base/QKRef.h"

namespace qkfoundation {
namespace data {
class IQKString;
class IQKStringAppender;
}  // namespace data

namespace base {
class IQKException;

// The texts that describe an exception. They are built without the
// autorelease pool, so the fatal path and logging work on any thread.
class QKExceptionText {
 public:
  // The demangled class name, owned.
  static QKRef<data::IQKString> CreateClassName(const std::type_info &type);
  // "%&: %@\nTrace: %@" with the class, What() and Trace(); without the
  // trace part when Trace() is null.
  static void Append(data::IQKStringAppender &out, IQKException &e);
  static QKRef<data::IQKString> Create(IQKException &e);
};

}  // namespace base
}  // namespace qkfoundation
