#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include "FormatTestSupport.h"
#include "base/QKExceptions.h"
#include "impl/UTF16Builder.h"
#include "util/BackTrace.h"
#include "util/QKDebug.h"
#include "util/QKLog.h"

using qkfoundation::base::QKNullPtr;
using qkfoundation::base::QKRef;
using qkfoundation::util::BackTrace;
using qkfoundation::util::IQKStackTrace;
using qkfoundation::util::QKDebug;

namespace formattest {

namespace {
struct Hidden {};
}  // namespace

// Frames of these functions must stay their own (no inlining, no tail calls)
// and their names visible to backtrace_symbols.
#define PROBE __attribute__((noinline, visibility("default")))

PROBE int CaptureHere(void **frames, int max, int skip) {
  const int count = QKDebug::CaptureStackTrace(frames, max, skip);
  asm volatile("");
  return count;
}

// Stands where an exception constructor stands.
PROBE QKRef<IQKStackTrace> TraceMaker() {
  QKRef<IQKStackTrace> trace = IQKStackTrace::Create(0);
  asm volatile("");
  return trace;
}

PROBE QKRef<IQKStackTrace> MakesTheException() {
  QKRef<IQKStackTrace> trace = TraceMaker();
  asm volatile("");
  return trace;
}

PROBE QKRef<IQKStackTrace> Deep(int levels) {
  QKRef<IQKStackTrace> trace = levels == 0 ? IQKStackTrace::Create(0) : Deep(levels - 1);
  asm volatile("");
  return trace;
}

PROBE int CallerOfCapture(void **frames) {
  const int count = CaptureHere(frames, 1, 1);
  asm volatile("");
  return count;
}

std::string Described(qkfoundation::IQKType *object) {
  const std::u16string text = Units(qkfoundation::data::IQKString::Format("%@", object));
  return std::string(text.begin(), text.end());
}

std::string FirstLine(const std::string &text) {
  return text.substr(0, text.find('\n'));
}

class DebugTest : public PoolTest {};

TEST_F(DebugTest, TypeNames) {
  EXPECT_EQ(Units(QKDebug::TypeName(typeid(int))), u"int");
  EXPECT_EQ(Units(QKDebug::TypeName(typeid(qkfoundation::util::QKLog))),
            u"qkfoundation::util::QKLog");
  EXPECT_EQ(Units(QKDebug::TypeName(typeid(Hidden))), u"formattest::(anonymous namespace)::Hidden");
  qkfoundation::impl::UTF16BuilderT<255> out;
  QKDebug::TypeName(typeid(BackTrace), out);
  EXPECT_EQ(Units(out.ToString(out.Length())), u"qkfoundation::util::BackTrace");
}

TEST_F(DebugTest, UndecorateSymbol) {
  EXPECT_EQ(Units(QKDebug::UndecorateSymbol("_ZN12qkfoundation4util5QKLog4InfoEPKcz")),
            u"qkfoundation::util::QKLog::Info(char const*, ...)");
  EXPECT_EQ(Units(QKDebug::UndecorateSymbol("not_mangled(")), u"not_mangled(");
  EXPECT_EQ(Units(QKDebug::CopyUndecoratedSymbol("_Z4Deepi").Get()), u"Deep(int)");
  EXPECT_THROW(QKDebug::UndecorateSymbol(nullptr), QKNullPtr);
}

TEST_F(DebugTest, CaptureLeavesOutItsOwnFrameAndSkipped) {
  void *frames[8] = {};
  ASSERT_EQ(CaptureHere(frames, 8, 0), 8);
  qkfoundation::impl::UTF16BuilderT<255> out;
  QKDebug::PrintStackTrace(frames, 1, out);
  const std::u16string first = Units(out.ToString(out.Length()));
  EXPECT_NE(first.find(u"CaptureHere"), std::u16string::npos)
      << std::string(first.begin(), first.end());

  ASSERT_EQ(CallerOfCapture(frames), 1);
  QKDebug::PrintStackTrace(frames, 1, out);
  const std::u16string caller = Units(out.ToString(out.Length()));
  EXPECT_NE(caller.find(u"CallerOfCapture"), std::u16string::npos)
      << std::string(caller.begin(), caller.end());

  EXPECT_EQ(CaptureHere(frames, 2, 0), 2);
  EXPECT_EQ(CaptureHere(frames, 8, 1000), 0);
  EXPECT_EQ(CaptureHere(frames, 0, 0), 0);
}

TEST_F(DebugTest, PrintNothingForNoFrames) {
  void *frames[1] = {};
  qkfoundation::impl::UTF16BuilderT<255> out;
  QKDebug::PrintStackTrace(nullptr, 3, out);
  QKDebug::PrintStackTrace(frames, 0, out);
  EXPECT_EQ(out.Length(), 0);
}

TEST_F(DebugTest, TraceStartsWhereTheExceptionIsMade) {
  QKRef<IQKStackTrace> trace = MakesTheException();
  const std::string text = Described(trace.Get());
  EXPECT_NE(FirstLine(text).find("MakesTheException"), std::string::npos) << text;
  EXPECT_EQ(text.find("TraceMaker"), std::string::npos) << text;
}

TEST_F(DebugTest, TraceHoldsAtMost32Frames) {
  QKRef<IQKStackTrace> trace = Deep(40);
  const BackTrace *frames = static_cast<BackTrace *>(trace.Get());
  EXPECT_EQ(frames->FrameCount(), 32);
  const std::string text = Described(trace.Get());
  std::size_t lines = 0;
  for (char c : text) lines += c == '\n';
  EXPECT_EQ(lines, 32u);
}

}  // namespace formattest
