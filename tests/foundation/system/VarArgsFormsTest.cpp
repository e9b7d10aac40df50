#include <gtest/gtest.h>

#include <cerrno>

#include "SystemTestSupport.h"
#include "ThrownMessage.h"
#include "VarArgsProbe.h"
#include "system/PosixError.h"

namespace qkfoundation {
namespace systemtest {
namespace {

using system::PosixError;
using testsupport::MessageOf;
using testsupport::VarArgsPair;

QK_DEFINE_FORM_PROBE(HasCreateMessage, CreateMessage);

// The message builder has the list form only: its callers forward their own
// variadic arguments.
using MessageForm = VarArgsPair<base::QKRef<data::IQKString>, int, char const *>;
QK_EXPECT_LIST_FORM(HasCreateMessage, PosixError, MessageForm);

class VarArgsFormsTest : public PoolTest {};

TEST_F(VarArgsFormsTest, ThrowsFormatAZeroLastArgument) {
  EXPECT_EQ(MessageOf([] { PosixError::Throw(EINVAL, "read(%d) of %d", 3, 0); }),
            "read(3) of 0 <22: Invalid argument>");
  EXPECT_EQ(MessageOf([] { PosixError::Throw(PosixError::Data{3}, EINVAL, "at %p", nullptr); }),
            "at (null) <22: Invalid argument>");
}

}  // namespace
}  // namespace systemtest
}  // namespace qkfoundation
