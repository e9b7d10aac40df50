#include <gtest/gtest.h>

#include <cstdarg>
#include <cstddef>
#include <functional>
#include <string>
#include <type_traits>

#include "PoolTest.h"
#include "ThrownMessage.h"
#include "VarArgsProbe.h"
#include "base/IQKException.h"
#include "base/QKExceptions.h"
#include "base/QKVarArgs.h"
#include "data/IQKString.h"

namespace qkfoundation {
namespace basetest {
namespace {

using base::QKVaList;
using testsupport::ListPair;
using testsupport::MessageOf;
using testsupport::PoolTest;
using testsupport::VarArgsPair;

// Only a va_list converts; null pointers and other pointers do not.
static_assert(std::is_constructible<QKVaList, va_list &>::value, "a local va_list");
static_assert(!std::is_constructible<QKVaList, int>::value, "int");
static_assert(!std::is_constructible<QKVaList, long>::value, "long");
static_assert(!std::is_constructible<QKVaList, decltype(NULL)>::value, "the type of NULL");
static_assert(!std::is_constructible<QKVaList, std::nullptr_t>::value, "std::nullptr_t");
static_assert(!std::is_constructible<QKVaList, std::nullptr_t &>::value, "a std::nullptr_t lvalue");
static_assert(!std::is_constructible<QKVaList, void *&>::value, "void*");
static_assert(!std::is_constructible<QKVaList, char *&>::value, "char*");
static_assert(std::is_trivially_copyable<QKVaList>::value, "passed on like a va_list");

// The literals themselves, beside a form without leading parameters.
using Bare = VarArgsPair<void>;
static_assert(Bare::kZeroPicksVariadic && Bare::kNullptrPicksVariadic && Bare::kNullPicksVariadic,
              "no null pointer constant reaches the QKVaList form");
static_assert(!Bare::kVaListPicksVariadic, "a va_list reaches the QKVaList form");

// What the pair checks guard against: a list form over a plain pointer (as
// va_list is once it is a parameter) takes the literals 0 and NULL.
struct Tag;
using PointerPair = ListPair<Tag *, void, const char *>;
static_assert(!PointerPair::kZeroPicksVariadic && !PointerPair::kNullPicksVariadic,
              "a pointer list form takes 0 and NULL");

std::string FromLocal(const char *format, ...) {
  base::QKRef<data::IQKString> text;
  QK_WITH_VARARGS(format, text = data::IQKString::CreateWithFormat(format, args));
  return text->UTF8String();
}

// A caller's own va_list parameter, handed on as it stands.
std::string FromParameter(const char *format, va_list args) {
  return data::IQKString::Format(format, args)->UTF8String();
}

std::string ThroughParameter(const char *format, ...) {
  std::string text;
  QK_WITH_VARARGS(format, text = FromParameter(format, args));
  return text;
}

class QKVarArgsTest : public PoolTest {};

TEST_F(QKVarArgsTest, RealListsStillReachTheListForm) {
  EXPECT_EQ(FromLocal("%d-%s-%p", 7, "x", nullptr), "7-x-(null)");
  EXPECT_EQ(ThroughParameter("%d-%s-%d", 7, "x", 0), "7-x-0");
}

struct ThrowCase {
  const char *name;
  std::function<void()> action;
  const char *message;
};

// Throws whose last argument is a literal 0 or nullptr: each formats it.
TEST_F(QKVarArgsTest, ThrowsWithAZeroArgumentFormatIt) {
  const ThrowCase cases[] = {
      {"IQKException", [] { base::IQKException::Throw("count %d", 0); }, "count 0"},
      {"QKIllegalArgument", [] { base::QKIllegalArgument::Throw("count %d", 0); }, "count 0"},
      {"QKIllegalState", [] { base::QKIllegalState::Throw("at %p", nullptr); }, "at (null)"},
      {"QKOutOfRange", [] { base::QKOutOfRange::Throw("%s %d", "index", 0); }, "index 0"},
      {"QKUnsupportedOperation", [] { base::QKUnsupportedOperation::Throw("%d", 0); }, "0"},
      {"QKAbort", [] { base::QKAbort::Throw("%d %d", 1, 0); }, "1 0"},
  };
  for (const ThrowCase &c : cases) {
    EXPECT_EQ(MessageOf(c.action), c.message) << c.name;
  }
}

}  // namespace
}  // namespace basetest
}  // namespace qkfoundation
