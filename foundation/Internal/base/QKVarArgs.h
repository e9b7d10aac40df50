#pragma once

#include <cstdarg>
#include <type_traits>
#include <utility>

namespace qkfoundation {
namespace base {

// The parameter of every va_list form beside a variadic form of the same
// name (Format, AppendFormat, Log, CreateWithArgs ...). Here va_list is a
// pointer once it is a parameter, so a literal 0, NULL or nullptr after the
// format converted to it and a call meant for the variadic form landed in
// the va_list form, which then read through the null pointer. Only a real
// va_list converts to this type: a user-defined conversion beats the
// ellipsis, so such a list still selects the va_list form, while for 0,
// NULL and nullptr only the ellipsis stays viable.
//
// Taken by value it behaves as a va_list parameter does: the callee may
// consume it, and the caller's list is indeterminate afterwards unless the
// callee worked on a va_copy.
//
// Where the platform's va_list is a plain char* no type can tell the two
// apart; here it is a pointer to the compiler's own tag structure.
class QKVaList {
  // Exact only for va_list itself (after the array or lvalue adjustment);
  // anything else binds the template better. Decided by overloads, not by
  // a type trait over va_list, whose compiler attributes g++ would warn
  // about dropping in a template argument.
  static std::true_type IsNative(va_list);
  template <class U>
  static std::false_type IsNative(const U &);

 public:
  using Native = std::decay_t<va_list>;

  // A va_list of the caller (a local started with va_start, or a va_list
  // parameter). Anything else, null pointer constants included, does not
  // convert.
  template <class T, std::enable_if_t<decltype(IsNative(std::declval<T &>()))::value, int> = 0>
  QKVaList(T &list) : list_(list) {}

  // The list for va_arg, va_copy and the system's v-functions.
  Native &Get() { return list_; }

 private:
  Native list_;
};

}  // namespace base
}  // namespace qkfoundation

// Runs `statement` with the va_list `args` started after the parameter
// `last`, and ends the list on every path, also when `statement` throws (a
// format the formatter refuses, a failed allocation). va_start and va_end
// must sit in the variadic function itself, hence a macro.
#define QK_WITH_VARARGS(last, statement) \
  do {                                   \
    va_list args;                        \
    va_start(args, last);                \
    try {                                \
      statement;                         \
    } catch (...) {                      \
      va_end(args);                      \
      throw;                             \
    }                                    \
    va_end(args);                        \
  } while (false)
