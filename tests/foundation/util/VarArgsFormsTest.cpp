#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "PoolTest.h"
#include "VarArgsProbe.h"
#include "base/QKRef.h"
#include "data/IQKString.h"
#include "data/IQKStringAppender.h"
#include "impl/AbstractLog.h"
#include "util/IQKLog.h"
#include "util/QKFormatter.h"
#include "util/QKLog.h"

namespace qkfoundation {
namespace utiltest {
namespace {

using data::IQKString;
using data::IQKStringAppender;
using testsupport::VarArgsPair;
using util::IQKLog;
using util::QKFormatter;
using util::QKLog;

QK_DEFINE_FORM_PROBE(HasLog, Log);
QK_DEFINE_FORM_PROBE(HasAppendFormat, AppendFormat);

// The log's own pair, and the facade's over the current log.
using LogPair = VarArgsPair<void, IQKLog::Level, const char *>;
QK_EXPECT_VARARGS_PAIR(HasLog, IQKLog, LogPair);
QK_EXPECT_VARARGS_PAIR(HasLog, QKLog, LogPair);

// The formatter has the list form only.
using FormatterForm = VarArgsPair<void, IQKStringAppender &, const char *>;
QK_EXPECT_LIST_FORM(HasAppendFormat, QKFormatter, FormatterForm);

// Keeps the text of the last line it was given.
class LastLineLog : public impl::AbstractLog {
 public:
  LastLineLog() : AbstractLog(ALL) {}
  void LogMsg(Level, IQKString *message) override { line = message->UTF8String(); }
  void Log(Level, const char *format, base::QKVaList args) override {
    line = IQKString::CreateWithFormat(format, args)->UTF8String();
  }
  using AbstractLog::Log;

  std::string line;
};

class VarArgsFormsTest : public testsupport::PoolTest {
 protected:
  void TearDown() override {
    QKLog::SetDefault(IQKLog::StdErrLog());
    PoolTest::TearDown();
  }
};

TEST_F(VarArgsFormsTest, LogsFormatAZeroLastArgument) {
  base::QKRef<LastLineLog> log = base::QKAdopt(new LastLineLog);
  log->Log(IQKLog::INFO, "%d", 0);
  EXPECT_EQ(log->line, "0");
  QKLog::SetDefault(log.Get());
  QKLog::Log(IQKLog::INFO, "at %p", nullptr);
  EXPECT_EQ(log->line, "at (null)");
}

}  // namespace
}  // namespace utiltest
}  // namespace qkfoundation
