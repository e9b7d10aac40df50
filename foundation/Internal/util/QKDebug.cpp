#include "util/QKDebug.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "__posix__/Posix.h"
#include "base/QKExceptions.h"
#include "data/IQKString.h"
#include "data/IQKStringAppender.h"
#include "impl/UTF16Builder.h"

namespace qkfoundation {
namespace util {

namespace {

constexpr int kCaptureFrames = 48;
constexpr int kSpareFrames = 3;

// The first backtrace() loads the unwinder (a dlopen that allocates): do it
// at start-up, not first inside an out-of-memory or fatal path.
[[maybe_unused]] const int gUnwinderLoaded = [] {
  void *frame[1];
  return posix::Posix::Backtrace(frame, 1);
}();

struct FreeBlock {
  void operator()(void *block) const { std::free(block); }
};

template <class T>
using MallocPtr = std::unique_ptr<T, FreeBlock>;

// The demangled text of a mangled name, or null.
MallocPtr<char> Demangle(const char *name) {
  int status = 0;
  return MallocPtr<char>(abi::__cxa_demangle(name, nullptr, nullptr, &status));
}

data::IQKString *ToString(impl::UTF16Builder &text) {
  return text.ToString(text.Length());
}

}  // namespace

int QKDebug::CaptureStackTrace(void **frames, int max, int skip) {
  if (!frames || max <= 0) return 0;
  if (skip < 0) skip = 0;
  void *captured[kCaptureFrames];
  // A sanitizer's backtrace interceptor adds frames above this one: ask for
  // a few more and find the caller by its return address.
  const long wanted =
      std::min<long>(static_cast<long>(skip) + max + 1 + kSpareFrames, kCaptureFrames);
  const int depth = posix::Posix::Backtrace(captured, static_cast<int>(wanted));
  long first = static_cast<long>(skip) + 1;  // this frame and `skip` callers
  void *const caller = __builtin_return_address(0);
  for (int i = 0; i < depth && i <= kSpareFrames; ++i) {
    if (captured[i] == caller) {
      first = i + static_cast<long>(skip);
      break;
    }
  }
  if (depth <= first) return 0;
  const int count = static_cast<int>(std::min<long>(depth - first, max));
  std::memcpy(frames, captured + first, sizeof(void *) * static_cast<std::size_t>(count));
  return count;
}

void QKDebug::PrintStackTrace(void *const *frames, int count, data::IQKStringAppender &out) {
  if (!frames || count < 1) return;
  MallocPtr<char *> symbols(posix::Posix::BacktraceSymbols(frames, count));
  for (int i = 0; i < count; ++i) {
    if (symbols) {
      out.AppendAscii(symbols.get()[i]);
      out.AppendAscii("\n", 1);
    } else {  // no memory for the symbol texts: the addresses still tell
      out.AppendFormat("%p\n", frames[i]);
    }
  }
}

void QKDebug::TypeName(const std::type_info &type, data::IQKStringAppender &out) {
  const char *name = type.name();
  // Types with internal linkage carry a leading '*' that is no part of the
  // mangled name.
  if (*name == '*') ++name;
  MallocPtr<char> demangled = Demangle(name);
  out.AppendAscii(demangled ? demangled.get() : name);
}

data::IQKString *QKDebug::TypeName(const std::type_info &type) {
  impl::UTF16BuilderT<255> text;
  TypeName(type, text);
  return ToString(text);
}

void QKDebug::UndecorateSymbol(const char *symbol, data::IQKStringAppender &out) {
  if (!symbol) base::QKNullPtr::Throw();
  MallocPtr<char> demangled = Demangle(symbol);
  out.AppendAscii(demangled ? demangled.get() : symbol);
}

data::IQKString *QKDebug::UndecorateSymbol(const char *symbol) {
  impl::UTF16BuilderT<255> text;
  UndecorateSymbol(symbol, text);
  return ToString(text);
}

base::QKRef<data::IQKString> QKDebug::CopyUndecoratedSymbol(const char *symbol) {
  impl::UTF16BuilderT<255> text;
  UndecorateSymbol(symbol, text);
  return text.CreateString(text.Length());
}

}  // namespace util
}  // namespace qkfoundation
