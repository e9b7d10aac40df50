/*
 * Builds each exception's message and throws it. The variadic forms share QK_THROW_FORMATTED,
 * while the others compose their text or arguments first. The message sits in a local QKRef; the
 * exception takes its own Copy(), so the local reference can be released as the stack unwinds.
 */
#include "base/QKExceptions.h"

#include <cstdarg>

#include "base/IQKType.h"
#include "base/QKVarArgs.h"
#include "data/IQKString.h"
#include "data/QKStringLiteral.h"
#include "impl/UTF16Builder.h"
#include "util/QKDebug.h"

namespace qkfoundation {
namespace base {

// Throws E with the message formatted from the variadic arguments; a bad
// format throws its own exception, after the arguments were ended.
#define QK_THROW_FORMATTED(E, format)                                                   \
  do {                                                                                  \
    QKRef<data::IQKString> message;                                                     \
    QK_WITH_VARARGS(format, message = data::IQKString::CreateWithFormat(format, args)); \
    throw E(message);                                                                   \
  } while (false)

QKOutOfMemory::QKOutOfMemory() : QKException(QK_LITERAL("Out of memory")) {}

void QKOutOfMemory::Throw() {
  throw QKOutOfMemory();
}

void QKNullPtr::Throw() {
  throw QKNullPtr(data::IQKString::String());
}

void QKBadCast::Throw(const std::type_info &target, IQKType *object) {
  // "Cannot cast <%&> to <%@>", built without the autorelease pool.
  impl::UTF16BuilderT<255> text;
  // The object's class is written by the formatter, but the target is known only as a type_info,
  // so TypeName appends it separately. The closing bracket follows last.
  text.AppendFormat("Cannot cast <%&> to <", object);
  util::QKDebug::TypeName(target, text);
  text.AppendAscii(">");
  QKRef<data::IQKString> message = text.CreateString(text.Length());
  throw QKBadCast(message);
}

void QKIllegalArgument::Throw(const char *format, ...) {
  QK_THROW_FORMATTED(QKIllegalArgument, format);
}

void QKIllegalState::Throw(const char *format, ...) {
  QK_THROW_FORMATTED(QKIllegalState, format);
}

void QKOutOfRange::Throw(long index, util::QKRange range) {
  // The casts match %d, which reads an int from the variadic arguments; values beyond 32 bits lose
  // their upper half, so index 0x100000005 prints as 5. Index 12 against {0, 10} gives "Index out
  // of bounds 12  [0:10]".
  Throw("Index out of bounds %d  [%d:%d]", static_cast<int>(index),
        static_cast<int>(range.location), static_cast<int>(range.location + range.length));
}

void QKOutOfRange::Throw(long index, long count) {
  // The count becomes the range [0, count), so both overloads produce the same text.
  Throw(index, util::QKRange{0, static_cast<uint64_t>(count)});
}

void QKOutOfRange::Throw(const char *format, ...) {
  QK_THROW_FORMATTED(QKOutOfRange, format);
}

void QKUnsupportedOperation::Throw(const char *format, ...) {
  QK_THROW_FORMATTED(QKUnsupportedOperation, format);
}

void QKAbort::Throw(const char *format, ...) {
  QK_THROW_FORMATTED(QKAbort, format);
}

void QKNotYetImplemented::Throw(const char *function) {
  // The signature is passed as an argument, so a percent sign in it is printed and not read as a
  // conversion.
  QKRef<data::IQKString> message =
      data::IQKString::CreateWithFormat("function not implemented: %s", function);
  throw QKNotYetImplemented(message);
}

}  // namespace base
}  // namespace qkfoundation
