#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>

#include "PoolTest.h"
#include "VarArgsProbe.h"
#include "base/QKRef.h"
#include "data/IQKList.h"
#include "data/IQKMap.h"
#include "data/IQKMutableString.h"
#include "data/IQKString.h"
#include "data/IQKStringAppender.h"
#include "impl/UTF16Builder.h"

namespace qkfoundation {
namespace datatest {
namespace {

using base::QKRef;
using data::IQKList;
using data::IQKMap;
using data::IQKMutableString;
using data::IQKString;
using data::IQKStringAppender;
using testsupport::VarArgsPair;

QK_DEFINE_FORM_PROBE(HasFormat, Format);
QK_DEFINE_FORM_PROBE(HasCreateWithFormat, CreateWithFormat);
QK_DEFINE_FORM_PROBE(HasAppendFormat, AppendFormat);
QK_DEFINE_FORM_PROBE(HasCreateWithArgs, CreateWithArgs);

using FormatPair = VarArgsPair<IQKString *, const char *>;
QK_EXPECT_VARARGS_PAIR(HasFormat, IQKString, FormatPair);

using CreateWithFormatPair = VarArgsPair<QKRef<IQKString>, const char *>;
QK_EXPECT_VARARGS_PAIR(HasCreateWithFormat, IQKString, CreateWithFormatPair);

using AppenderPair = VarArgsPair<void, const char *>;
QK_EXPECT_VARARGS_PAIR(HasAppendFormat, IQKStringAppender, AppenderPair);

using MutablePair = VarArgsPair<IQKMutableString &, const char *>;
QK_EXPECT_VARARGS_PAIR(HasAppendFormat, IQKMutableString, MutablePair);

using ListPair = VarArgsPair<QKRef<IQKList>, IQKType *>;
QK_EXPECT_VARARGS_PAIR(HasCreateWithArgs, IQKList, ListPair);

using MapPair = VarArgsPair<QKRef<IQKMap>, IQKType *, IQKType *>;
QK_EXPECT_VARARGS_PAIR(HasCreateWithArgs, IQKMap, MapPair);

std::string Text(IQKString *s) {
  return s->UTF8String();
}

struct FormCase {
  const char *name;
  std::function<std::string()> run;
  const char *expected;
};

class VarArgsFormsTest : public testsupport::PoolTest {};

// A literal 0 or nullptr as the last argument is an argument of the format.
TEST_F(VarArgsFormsTest, ZeroAndNullptrAreFormatArguments) {
  const FormCase cases[] = {
      {"Format %d 0", [] { return Text(IQKString::Format("%d", 0)); }, "0"},
      {"Format %p nullptr", [] { return Text(IQKString::Format("%p", nullptr)); }, "(null)"},
      {"CreateWithFormat", [] { return Text(IQKString::CreateWithFormat("n=%d", 0).Get()); },
       "n=0"},
      {"appender",
       [] {
         impl::UTF16BuilderT<32> builder;
         builder.AppendFormat("%d", 0);
         return Text(builder.ToString(builder.Length()));
       },
       "0"},
      {"mutable string", [] { return Text(&IQKMutableString::String(0)->AppendFormat("[%d]", 0)); },
       "[0]"},
  };
  for (const FormCase &c : cases) {
    EXPECT_EQ(c.run(), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace datatest
}  // namespace qkfoundation
