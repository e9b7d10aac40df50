/*
 * Supplies the defaults an exception falls back on, an empty message and no trace, plus logging
 * and the throwing shortcuts. Log and ClassName get their text from QKExceptionText, which reads
 * the dynamic type and the virtual What and Trace, so subclasses need not override them.
 */
#include "base/IQKException.h"

#include <typeinfo>

#include "base/QKException.h"
#include "base/QKExceptionText.h"
#include "base/QKRef.h"
#include "base/QKVarArgs.h"
#include "data/IQKString.h"
#include "util/IQKStackTrace.h"
#include "util/QKLog.h"

namespace qkfoundation {
namespace base {

IQKException::~IQKException() = default;

data::IQKString *IQKException::What() {
  return data::IQKString::String();
}

util::IQKStackTrace *IQKException::Trace() {
  return nullptr;
}

void IQKException::Log(util::IQKLog::Level level) {
  // Levels above the logger's are dropped before any text is built.
  if (level > util::QKLog::Default()->LogLevel()) return;
  QKRef<data::IQKString> text = QKExceptionText::Create(*this);
  util::QKLog::Log(level, text.Get());
}

data::IQKString *IQKException::ClassName() {
  return QKExceptionText::CreateClassName(typeid(*this)).AutoRelease();
}

void IQKException::Throw(data::IQKString *message) {
  throw QKException(message);
}

void IQKException::Throw(const char *format, ...) {
  QKRef<data::IQKString> message;
  QK_WITH_VARARGS(format, message = data::IQKString::CreateWithFormat(format, args));
  throw QKException(message);
}

}  // namespace base
}  // namespace qkfoundation
