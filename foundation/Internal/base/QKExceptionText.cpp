/*
 * Builds exception texts in a local UTF-16 buffer and returns them as owned strings. Create wraps
 * Append, which other callers can point at their own appender.
 */
#include "base/QKExceptionText.h"

#include "base/IQKException.h"
#include "data/IQKString.h"
#include "impl/UTF16Builder.h"
#include "util/IQKStackTrace.h"
#include "util/QKDebug.h"

namespace qkfoundation {
namespace base {

QKRef<data::IQKString> QKExceptionText::CreateClassName(const std::type_info &type) {
  impl::UTF16BuilderT<255> name;
  util::QKDebug::TypeName(type, name);
  return name.CreateString(name.Length());
}

void QKExceptionText::Append(data::IQKStringAppender &out, IQKException &e) {
  // typeid on the reference yields the dynamic class, not IQKException.
  util::QKDebug::TypeName(typeid(e), out);
  util::IQKStackTrace *trace = e.Trace();
  IQKType *message = e.What();
  if (trace) {
    // Both arguments go in as IQKType pointers, since variadic arguments get no conversion to the
    // base class.
    out.AppendFormat(": %@\nTrace: %@", message, static_cast<IQKType *>(trace));
  } else {
    out.AppendFormat(": %@", message);
  }
}

QKRef<data::IQKString> QKExceptionText::Create(IQKException &e) {
  impl::UTF16BuilderT<255> text;
  Append(text, e);
  return text.CreateString(text.Length());
}

}  // namespace base
}  // namespace qkfoundation
