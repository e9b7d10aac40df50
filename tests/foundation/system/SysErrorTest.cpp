/*
 * Checks how errno values become exceptions: which class a code selects, what message it carries,
 * and how the overloads of PosixError::Throw differ. The table-driven part feeds codes through the
 * form that takes a name and a code. Single tests then cover the forms that read errno, format a
 * message, keep a ready one or carry a descriptor in PosixError::Data. The last test gets its
 * error from a real system call made through Posix instead of calling Throw itself.
 */
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <string>

#include "SystemTestSupport.h"
#include "__posix__/Posix.h"
#include "base/QKExceptions.h"
#include "io/QKEndOfFile.h"
#include "io/QKFileErrors.h"
#include "system/PosixError.h"
#include "system/QKSysError.h"

namespace qkfoundation {
namespace systemtest {
namespace {

using posix::Posix;
using system::PosixError;
using system::QKSysError;

// The class name is the full qualified one, and the text is only the part after the code: ENOENT
// with its text gives "probe() failed <2: No such file or directory>".
struct MappingCase {
  int code;
  const char *className;
  const char *text;
};

class PosixErrorMapping : public PoolTest, public ::testing::WithParamInterface<MappingCase> {};

// Classes are chosen by errno name; every exception carries the domain, the
// code and the message ending " <code: text>".
TEST_P(PosixErrorMapping, ThrowsTheClassOfTheCode) {
  const MappingCase &c = GetParam();
  try {
    PosixError::Throw("probe", c.code);
    // FAIL returns from the test body rather than throwing, so the handler below can't swallow it.
    FAIL() << "no exception";
  } catch (QKSysError &e) {
    // The handler takes the base class by reference and so accepts its subclasses too; only the
    // class name tells which one was thrown.
    EXPECT_EQ(e.ClassName()->UTF8String(), std::string(c.className));
    EXPECT_STREQ(e.Domain(), "Posix");
    EXPECT_EQ(e.Code(), c.code);
    EXPECT_EQ(MessageOf(e), "probe() failed <" + std::to_string(c.code) + ": " + c.text + ">");
  }
}

// Two codes may share a class, as ENOENT and ENOTDIR do. 0, -1 and 100000 name no error: they get
// the plain class and the text "N/A".
INSTANTIATE_TEST_SUITE_P(
    ByErrnoName, PosixErrorMapping,
    ::testing::Values(
        MappingCase{ENOENT, "qkfoundation::io::QKFileNotFound", "No such file or directory"},
        MappingCase{ENOTDIR, "qkfoundation::io::QKFileNotFound", "Not a directory"},
        MappingCase{EACCES, "qkfoundation::system::QKAccessDenied", "Permission denied"},
        MappingCase{EEXIST, "qkfoundation::io::QKFileExists", "File exists"},
        MappingCase{ENOSPC, "qkfoundation::io::QKDiskFull", "No space left on device"},
        MappingCase{EDQUOT, "qkfoundation::io::QKDiskFull", "Disk quota exceeded"},
        MappingCase{EAGAIN, "qkfoundation::system::QKSysError", "Resource temporarily unavailable"},
        MappingCase{EPIPE, "qkfoundation::system::QKSysError", "Broken pipe"},
        MappingCase{0, "qkfoundation::system::QKSysError", "N/A"},
        MappingCase{-1, "qkfoundation::system::QKSysError", "N/A"},
        MappingCase{100000, "qkfoundation::system::QKSysError", "N/A"}));

using PosixErrorTest = PoolTest;

TEST_F(PosixErrorTest, NameFormTakesErrno) {
  // This form has no code argument, so errno must be set right before the call, with nothing
  // between that could change it.
  errno = EEXIST;
  try {
    PosixError::Throw("mkdir");
    FAIL() << "no exception";
  } catch (io::QKFileExists &e) {
    EXPECT_EQ(e.Code(), EEXIST);
    EXPECT_EQ(MessageOf(e), "mkdir() failed <17: File exists>");
  }
}

// Code 0 still throws; it is not taken as success.
TEST_F(PosixErrorTest, FormatFormWithCodeZeroIsAPlainSysError) {
  try {
    PosixError::Throw(0, "fcntl(%d, %d, %d) failed", 3, 4, 5);
    FAIL() << "no exception";
  } catch (QKSysError &e) {
    EXPECT_EQ(std::string(e.ClassName()->UTF8String()), "qkfoundation::system::QKSysError");
    EXPECT_EQ(MessageOf(e), "fcntl(3, 4, 5) failed <0: N/A>");
  }
}

// A format the formatter refuses is the caller's fault: its exception comes
// out, not a system error.
TEST_F(PosixErrorTest, RefusedFormatPassesTheFormattersException) {
  EXPECT_THROW(PosixError::Throw(EIO, "read(%zu) failed", std::size_t{3}), base::QKIllegalArgument);
  // With a descriptor and EPIPE the refusal still wins over the end-of-file class.
  EXPECT_THROW(PosixError::Throw(PosixError::Data{7}, EPIPE, "send(%zu) failed", std::size_t{3}),
               base::QKIllegalArgument);
}

// The code only picks the class here: no "<2: ...>" is appended to a ready message.
TEST_F(PosixErrorTest, MessageFormKeepsTheMessage) {
  try {
    PosixError::Throw(data::IQKString::UTF8String("as it stands"), ENOENT);
    FAIL() << "no exception";
  } catch (io::QKFileNotFound &e) {
    EXPECT_EQ(MessageOf(e), "as it stands");
  }
}

// A broken pipe on a descriptor is the end of that stream; other codes are
// mapped as usual.
TEST_F(PosixErrorTest, DataFormsTurnBrokenPipeIntoEndOfFile) {
  const PosixError::Data data{7};
  try {
    PosixError::Throw(data, "send", EPIPE);
    FAIL() << "no exception";
  } catch (io::QKEndOfFile &e) {
    EXPECT_EQ(e.GetChannelId(), 7);
    EXPECT_EQ(MessageOf(e), "send() failed <32: Broken pipe>");
  }
  try {
    PosixError::Throw(data, EPIPE, "connect(%s) failed", "/tmp/x");
    FAIL() << "no exception";
  } catch (io::QKEndOfFile &e) {
    EXPECT_EQ(e.GetChannelId(), 7);
    EXPECT_EQ(MessageOf(e), "connect(/tmp/x) failed <32: Broken pipe>");
  }
  errno = EPIPE;
  EXPECT_THROW(PosixError::Throw(data, "recv"), io::QKEndOfFile);
  // A ready message does not prevent the mapping: EPIPE with a descriptor is still the end of the
  // stream.
  EXPECT_THROW(PosixError::Throw(data, data::IQKString::UTF8String("m"), EPIPE), io::QKEndOfFile);
  try {
    PosixError::Throw(data, "recv", ECONNRESET);
    FAIL() << "no exception";
  } catch (QKSysError &e) {
    EXPECT_EQ(e.Code(), ECONNRESET);
  }
}

TEST_F(PosixErrorTest, ToStringIsAnInternedLiteral) {
  EXPECT_EQ(std::string(PosixError::ToString(ENOENT)->UTF8String()), "No such file or directory");
  // Compares pointers, not text: the same code must yield the same object each time.
  EXPECT_EQ(PosixError::ToString(ENOENT), PosixError::ToString(ENOENT));
  EXPECT_EQ(std::string(PosixError::ToString(0)->UTF8String()), "N/A");
  // -5 and 1048576 are both unknown codes, and they share one string object.
  EXPECT_EQ(PosixError::ToString(-5), PosixError::ToString(1 << 20));
}

TEST_F(PosixErrorTest, WriteToDevFullIsDiskFull) {
  // On Linux /dev/full opens normally and refuses each write with ENOSPC, so a full disk needs no
  // setup.
  int fd = Posix::Open("/dev/full", O_WRONLY);
  char byte = 'x';
  try {
    Posix::Write(fd, &byte, 1);
    // Not FAIL, which would return at once and leave the descriptor open.
    ADD_FAILURE() << "no exception";
  } catch (io::QKDiskFull &e) {
    EXPECT_EQ(e.Code(), ENOSPC);
    EXPECT_EQ(MessageOf(e), "write() failed <28: No space left on device>");
  }
  Posix::Close(fd);
}

}  // namespace
}  // namespace systemtest
}  // namespace qkfoundation
