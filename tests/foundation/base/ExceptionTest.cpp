/*
 * Checks what foundation exceptions carry and how they are thrown, copied, logged and turned into
 * a fatal end. Table tests pass small throwing bodies to Catch(), which copies class name, message
 * and the presence of a trace into a plain Thrown, so the checks run after the exception is gone.
 * The copy and move tests follow retain counts of the shared message and trace instead. The death
 * tests run the fatal paths of QKProtector in child processes and match what they write to
 * standard error.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include "CoreTestSupport.h"
#include "PoolTest.h"
#include "base/QKAssert.h"
#include "base/QKCast.h"
#include "base/QKExceptions.h"
#include "data/IQKMutableString.h"
#include "data/IQKString.h"
#include "data/QKStringLiteral.h"
#include "impl/QKProtector.h"
#include "util/IQKStackTrace.h"

namespace qkfoundation {
namespace coretest {
namespace {

using namespace base;
using util::QKRange;

// Keeps a missing string apart from an empty one. The null pointer case expects "", so its What()
// must give a real, empty string.
std::string Text(data::IQKString *s) {
  return s ? s->UTF8String() : "<null>";
}

struct Thrown {
  std::string className;
  std::string message;
  bool hasTrace = false;
};

// Runs `body`, which must throw a foundation exception, and reports it.
Thrown Catch(const std::function<void()> &body) {
  // Catching the base class by reference avoids slicing, so ClassName() can still name the class
  // that was thrown. Exceptions of other families pass through and fail the test in GoogleTest.
  try {
    body();
  } catch (IQKException &e) {
    // The texts are copied here because the exception and the references it holds end with this
    // handler.
    return {Text(e.ClassName()), Text(e.What()), e.Trace() != nullptr};
  }
  // A fatal assertion cannot be used in a function that returns a value, so the failure is noted
  // and an empty Thrown goes back, which then fails the caller's comparisons too.
  ADD_FAILURE() << "nothing thrown";
  return {};
}

class ExceptionTest : public testsupport::PoolTest {};

struct ThrowCase {
  const char *name;
  std::function<void()> body;
  const char *className;
  const char *message;
};

TEST_F(ExceptionTest, ThrowFormsGiveClassAndMessage) {
  // Each row holds a throwing call with the class and the text it must give. The refused formats
  // name QKIllegalArgument, whatever class was being thrown.
  const ThrowCase cases[] = {
      {"out of memory", [] { QKOutOfMemory::Throw(); }, "qkfoundation::base::QKOutOfMemory",
       "Out of memory"},
      {"null pointer", [] { QKNullPtr::Throw(); }, "qkfoundation::base::QKNullPtr", ""},
      {"illegal argument", [] { QKIllegalArgument::Throw("bad %d of %s", 3, "x"); },
       "qkfoundation::base::QKIllegalArgument", "bad 3 of x"},
      {"illegal state", [] { QKIllegalState::Throw("state %s", "closed"); },
       "qkfoundation::base::QKIllegalState", "state closed"},
      {"range from index and range",
       [] {
         // The range is location 2 and length 3, printed as start and exclusive end: 2 + 3 gives
         // [2:5], so 5 is the first index outside.
         QKOutOfRange::Throw(5, QKRange{2, 3});
       },
       "qkfoundation::base::QKOutOfRange", "Index out of bounds 5  [2:5]"},
      {"range from index and count", [] { QKOutOfRange::Throw(7L, 4L); },
       "qkfoundation::base::QKOutOfRange", "Index out of bounds 7  [0:4]"},
      {"range from format", [] { QKOutOfRange::Throw("at %d", -1); },
       "qkfoundation::base::QKOutOfRange", "at -1"},
      {"unsupported", [] { QKUnsupportedOperation::Throw("no %s", "way"); },
       "qkfoundation::base::QKUnsupportedOperation", "no way"},
      {"abort", [] { QKAbort::Throw("stop"); }, "qkfoundation::base::QKAbort", "stop"},
      {"not yet implemented", [] { QKNotYetImplemented::Throw("void f(int)"); },
       "qkfoundation::base::QKNotYetImplemented", "function not implemented: void f(int)"},
      {"plain from format", [] { IQKException::Throw("plain %d", 1); },
       "qkfoundation::base::QKException", "plain 1"},
      {"plain from string", [] { IQKException::Throw(QK_LITERAL("given")); },
       "qkfoundation::base::QKException", "given"},
      {"outside text stays text", [] { QKIllegalArgument::Throw("%s", "100% %s %@"); },
       "qkfoundation::base::QKIllegalArgument", "100% %s %@"},
      // A format the formatter refuses: its own exception comes out.
      {"bad format", [] { QKIllegalState::Throw("%y"); }, "qkfoundation::base::QKIllegalArgument",
       "Invalid format spec"},
      {"bad plain format", [] { IQKException::Throw("%zu", std::size_t{1}); },
       "qkfoundation::base::QKIllegalArgument", "Invalid format spec"},
  };
  for (const auto &c : cases) {
    // Adds the row's name to any failure in this round, since the assertions are shared by all
    // rows.
    SCOPED_TRACE(c.name);
    Thrown thrown = Catch(c.body);
    EXPECT_EQ(thrown.className, c.className);
    EXPECT_EQ(thrown.message, c.message);
    EXPECT_TRUE(thrown.hasTrace);
  }
}

TEST_F(ExceptionTest, BadCastNamesBothClasses) {
  // The message names the object's real class, QKLiteral, and not the string interface through
  // which it is passed.
  Thrown thrown = Catch([] { QKBadCast::Throw(typeid(data::IQKMutableString), QK_LITERAL("x")); });
  EXPECT_EQ(thrown.className, "qkfoundation::base::QKBadCast");
  EXPECT_EQ(
      thrown.message,
      "Cannot cast <qkfoundation::impl::QKLiteral> to <qkfoundation::data::IQKMutableString>");
  // With no object there is no class to name, so the source side reads (null).
  thrown = Catch([] { QKBadCast::Throw(typeid(data::IQKString), nullptr); });
  EXPECT_EQ(thrown.message, "Cannot cast <(null)> to <qkfoundation::data::IQKString>");
}

struct BoundsCase {
  const char *name;
  std::function<void()> body;
  const char *message;
};

TEST_F(ExceptionTest, BailBoundsReportsIndexAndCount) {
  const BoundsCase cases[] = {
      {"range end past count",
       [] {
         // Location 4 lies within 6, so the end is at fault and is the number reported: 4 + 10 =
         // 14.
         QKAssert::BailBounds(QKRange{4, 10}, 6);
       },
       "Index out of bounds 14  [0:6]"},
      {"range location past count",
       [] {
         // The location is already past the count, so 8 is reported and not the end, 9.
         QKAssert::BailBounds(QKRange{8, 1}, 6);
       },
       "Index out of bounds 8  [0:6]"},
      {"index", [] { QKAssert::BailBounds(6L, 6UL); }, "Index out of bounds 6  [0:6]"},
      {"negative index", [] { QKAssert::BailBounds(-1L, 3UL); }, "Index out of bounds -1  [0:3]"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Thrown thrown = Catch(c.body);
    EXPECT_EQ(thrown.className, "qkfoundation::base::QKOutOfRange");
    EXPECT_EQ(thrown.message, c.message);
  }
}

TEST_F(ExceptionTest, BlockAndSizeChecks) {
  // Static storage lets the lambdas below use the block without capturing it.
  static const char kBlock[] = "x";
  // Both arguments are bad here, and the length wins: a negative length is reported before a null
  // block.
  EXPECT_EQ(Catch([] { QKAssert::BailBlock(-1, nullptr); }).message, "length < 0");
  EXPECT_EQ(Catch([] { QKAssert::BailBlock(-1, kBlock); }).className,
            "qkfoundation::base::QKIllegalArgument");
  EXPECT_EQ(Catch([] { QKAssert::BailBlock(3, nullptr); }).className,
            "qkfoundation::base::QKNullPtr");
  EXPECT_EQ(Catch([] { QKAssert::BailSize(-2); }).message, "size < 0");
  EXPECT_EQ(Catch([] { QKAssert::BailNullPtr(); }).className, "qkfoundation::base::QKNullPtr");

  // A null block is fine as long as its length is 0. With length 3 it is a null pointer error, as
  // above.
  EXPECT_NO_THROW(QKAssert::CheckBlock(0, nullptr));
  EXPECT_NO_THROW(QKAssert::CheckIndex(2, 3));
  EXPECT_THROW(QKAssert::CheckIndex(-1, 3), QKOutOfRange);
  // An empty range may sit right at the end: 3 + 0 does not pass 3.
  EXPECT_NO_THROW(QKAssert::CheckRange(QKRange{3, 0}, 3));
  // In 64 bits UINT64_MAX + 2 wraps round to 1, which looks as if it were within 3. The check must
  // refuse the range all the same, so it cannot rest on the plain sum.
  EXPECT_THROW(QKAssert::CheckRange(QKRange{UINT64_MAX, 2}, 3), QKOutOfRange);
}

TEST_F(ExceptionTest, CastOfNullRightAndWrongObjects) {
  // Null is not a bad cast: it goes through as null, while a real object of the wrong class
  // throws.
  EXPECT_EQ(QKCast<data::IQKString>(nullptr), nullptr);
  data::IQKString *literal = QK_LITERAL("abc");
  EXPECT_EQ(QKCast<data::IQKString>(literal), literal);
  EXPECT_EQ(QKCast<IQKType>(literal), literal);
  Thrown thrown = Catch([literal] { QKCast<data::IQKMutableString>(literal); });
  EXPECT_EQ(thrown.className, "qkfoundation::base::QKBadCast");
  EXPECT_EQ(
      thrown.message,
      "Cannot cast <qkfoundation::impl::QKLiteral> to <qkfoundation::data::IQKMutableString>");
}

TEST_F(ExceptionTest, CopiesRetainAndMovesTakeOver) {
  // `text` holds one reference throughout. The counts below are this one plus one for each living
  // exception that carries the message.
  QKRef<data::IQKString> text = data::IQKString::CreateWithFormat("message %d", 1);
  data::IQKString *message = text.Get();
  {
    QKIllegalState original(message);
    EXPECT_EQ(original.What(), message);  // immutable: the same object
    EXPECT_EQ(message->RetainCount(), 2);
    util::IQKStackTrace *trace = original.Trace();
    ASSERT_NE(trace, nullptr);
    EXPECT_EQ(trace->RetainCount(), 1);
    {
      // Copying shares both message and trace, one more reference for each: 3 and 2.
      QKIllegalState copy(original);
      EXPECT_EQ(message->RetainCount(), 3);
      EXPECT_EQ(trace->RetainCount(), 2);
      QKIllegalState moved(std::move(copy));
      // The move hands over the reference without counting, so the number stays at 3 and the
      // source is left without a trace.
      EXPECT_EQ(message->RetainCount(), 3);
      EXPECT_EQ(copy.Trace(), nullptr);
      EXPECT_EQ(moved.What(), message);
      QKIllegalState assigned(QK_LITERAL("other"));
      assigned = original;
      // Four holders now: text, original, moved and assigned. The assignment also had to let go of
      // the message "other".
      EXPECT_EQ(message->RetainCount(), 4);
      assigned = std::move(moved);
      // Both sides carried the same message before this move, so `assigned` must not lose it while
      // dropping its old reference.
      EXPECT_EQ(assigned.What(), message);
    }
    // Copy, moved and assigned are gone, and each reference went back once: text and original
    // remain, and the trace belongs to original alone.
    EXPECT_EQ(message->RetainCount(), 2);
    EXPECT_EQ(trace->RetainCount(), 1);
    // Thrown and caught by value: the copies share and give back the references.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wcatch-value"
    try {
      // Throwing a named object copies it into the exception storage, and the handler's parameter
      // is a further copy. Both have ended by the count check below, which is therefore 2 again.
      throw original;
    } catch (QKIllegalState caught) {  // by value on purpose: one more copy
      EXPECT_EQ(caught.What(), message);
    }
#pragma GCC diagnostic pop
    EXPECT_EQ(message->RetainCount(), 2);
  }
  EXPECT_EQ(message->RetainCount(), 1);
}

TEST_F(ExceptionTest, MutableMessageIsCopiedAtConstruction) {
  QKRef<data::IQKMutableString> text = data::IQKMutableString::Create(0);
  text->AppendFormat("before");
  // The text can still change after this line, so the exception needs its own copy. An immutable
  // message, in contrast, is shared.
  QKIllegalArgument e(text);
  text->AppendFormat(" after");
  EXPECT_EQ(Text(e.What()), "before");
  // The count of 1 shows that the exception holds no reference to the mutable original.
  EXPECT_EQ(text->RetainCount(), 1);
}

TEST_F(ExceptionTest, LogWritesClassMessageAndTrace) {
  testing::internal::CaptureStderr();
  try {
    QKIllegalArgument::Throw("logged %d", 7);
  } catch (IQKException &e) {
    // The log call stays inside the handler because the exception lives no longer than that.
    e.Log(util::IQKLog::ERROR);
  }
  std::string output = testing::internal::GetCapturedStderr();
  // The search starts at " : ERROR", so whatever the log puts before it on the line does not
  // matter. The trace follows on a line of its own, and its content is left open.
  EXPECT_NE(output.find(" : ERROR qkfoundation::base::QKIllegalArgument: logged 7\nTrace: "),
            std::string::npos)
      << output;
}

TEST(ExceptionDeathTest, FatalPathsWriteTheirLineAndEnd) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The expected text is a regular expression, hence the escaped parentheses, and it may match
  // anywhere in the child's output.
  EXPECT_DEATH(impl::QKProtector::Terminate("void f()", "table full"),
               "FATAL Fatal error in void f\\(\\)\n - table full");
  EXPECT_DEATH(impl::QKProtector::Unexpected("void g()"), "FATAL Fatal error in void g\\(\\)");
  // A standard exception is reported as class, dash and what() text. A foundation exception, in
  // the next check, uses a colon and adds its trace.
  EXPECT_DEATH(impl::QKProtector::Protect("void h()", [] { throw std::runtime_error("boom"); }),
               "Fatal error in void h\\(\\)\nstd::runtime_error - boom");
  EXPECT_DEATH(impl::QKProtector::Protect("void i()", [] { QKAbort::Throw("stop %d", 2); }),
               "Fatal error in void i\\(\\)\nqkfoundation::base::QKAbort: stop 2\nTrace: ");
  // An int has neither class name nor message to offer, so the heading alone is expected.
  EXPECT_DEATH(impl::QKProtector::Protect("void j()", [] { throw 5; }),
               "Fatal error in void j\\(\\)");
}

}  // namespace
}  // namespace coretest
}  // namespace qkfoundation
