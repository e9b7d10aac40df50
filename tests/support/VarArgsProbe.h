#pragma once

#include <cstdarg>
#include <cstddef>
#include <type_traits>
#include <utility>

#include "base/QKVarArgs.h"

namespace qkfoundation {
namespace testsupport {

// The overload resolution between the two forms of a pair with the leading
// parameters Lead...: R(Lead..., ...) and R(Lead..., List). Each flag says
// whether that last argument selects the variadic form. The literals are
// written out here because a literal 0 converts to pointers where an int
// variable does not.
template <class List, class R, class... Lead>
struct ListPair {
  using Variadic = R(Lead..., ...);
  using Listed = R(Lead..., List);

  static std::true_type Pick(Lead..., ...);
  static std::false_type Pick(Lead..., List);

  static constexpr bool kZeroPicksVariadic = decltype(Pick(std::declval<Lead>()..., 0))::value;
  static constexpr bool kNullptrPicksVariadic =
      decltype(Pick(std::declval<Lead>()..., nullptr))::value;
  static constexpr bool kNullPicksVariadic = decltype(Pick(std::declval<Lead>()..., NULL))::value;
  static constexpr bool kVaListPicksVariadic =
      decltype(Pick(std::declval<Lead>()..., std::declval<va_list &>()))::value;
};

// A foundation pair: the va_list form takes QKVaList. Bare and NullGuard are
// the shapes that let 0 or nullptr reach a list form, which no class may have.
template <class R, class... Lead>
struct VarArgsPair : ListPair<base::QKVaList, R, Lead...> {
  using Bare = R(Lead..., va_list);
  using NullGuard = R(Lead..., std::nullptr_t);
};

}  // namespace testsupport
}  // namespace qkfoundation

// Defines Probe<C, Sig>: whether C has a function `Member`, static or not, of
// exactly the function type Sig.
#define QK_DEFINE_FORM_PROBE(Probe, Member)                                                 \
  template <class C, class Sig, class = void>                                               \
  struct Probe##Static : std::false_type {};                                                \
  template <class C, class Sig>                                                             \
  struct Probe##Static<C, Sig, std::void_t<decltype(static_cast<Sig *>(&C::Member))>>       \
      : std::true_type {};                                                                  \
  template <class C, class Sig, class = void>                                               \
  struct Probe##NonStatic : std::false_type {};                                             \
  template <class C, class Sig>                                                             \
  struct Probe##NonStatic<C, Sig, std::void_t<decltype(static_cast<Sig C::*>(&C::Member))>> \
      : std::true_type {};                                                                  \
  template <class C, class Sig>                                                             \
  struct Probe : std::disjunction<Probe##Static<C, Sig>, Probe##NonStatic<C, Sig>> {}

// The checks of a list form `C::Member` without a variadic sibling, described
// by the VarArgsPair `Pair`: it takes QKVaList, no bare va_list or nullptr
// form stands beside it, and neither 0, nullptr nor NULL reaches it.
#define QK_EXPECT_LIST_FORM(Probe, C, Pair)                                         \
  static_assert(Probe<C, Pair::Listed>::value, #C " " #Probe ": QKVaList form");    \
  static_assert(!Probe<C, Pair::Bare>::value, #C " " #Probe ": bare va_list form"); \
  static_assert(!Probe<C, Pair::NullGuard>::value, #C " " #Probe ": nullptr form"); \
  static_assert(Pair::kZeroPicksVariadic, #C " " #Probe ": 0");                     \
  static_assert(Pair::kNullptrPicksVariadic, #C " " #Probe ": nullptr");            \
  static_assert(Pair::kNullPicksVariadic, #C " " #Probe ": NULL");                  \
  static_assert(!Pair::kVaListPicksVariadic, #C " " #Probe ": va_list")

// The checks of one pair `C::Member`: both forms exist with exactly the types
// of `Pair`, and 0, nullptr and NULL select the variadic form while a
// va_list selects the QKVaList form.
#define QK_EXPECT_VARARGS_PAIR(Probe, C, Pair)                                     \
  static_assert(Probe<C, Pair::Variadic>::value, #C " " #Probe ": variadic form"); \
  QK_EXPECT_LIST_FORM(Probe, C, Pair)
