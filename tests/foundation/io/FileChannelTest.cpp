// File channels over paths and over descriptors, mappings and the standard
// channels.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "IoTestSupport.h"
#include "base/QKExceptions.h"
#include "data/IQKData.h"
#include "io/IQKFileChannel.h"
#include "io/QKFileErrors.h"
#include "system/QKSysError.h"

namespace iotest {
namespace {

using qkfoundation::IQKType;
using qkfoundation::base::QKRef;
using qkfoundation::data::IQKData;
using qkfoundation::io::IQKChannel;
using qkfoundation::io::IQKFileChannel;
using qkfoundation::io::QKFileExists;
using qkfoundation::io::QKFileNotFound;
using qkfoundation::system::QKSysError;

// Drives file channels through real files, pipes and sockets, and checks the channel calls against
// what the kernel itself reports through fcntl, stat and plain reads. A table runs mode values
// against a present or a missing file, and the expected outcome picks which checks apply. The
// later tests take positions, mappings, wrapped descriptors and the three standard channels in
// turn. The fixture supplies the private directory and an autorelease pool, so the channels and
// mappings held here as raw pointers are not released by hand.
enum class Outcome { Opens, NotFound, Exists };

// `access`, `append` and `after` are compared only when the outcome is Opens; rows that expect a
// failure fill them with values that no check reads.
struct CreateCase {
  const char *name;
  int mode;
  bool fileExists;  // beforehand, holding "old"
  Outcome outcome;
  int access;         // O_ACCMODE bits of the open descriptor
  bool append;        // O_APPEND set
  const char *after;  // the file's contents once opened
};

class CreateModeTest : public IoTest, public ::testing::WithParamInterface<CreateCase> {};

TEST_P(CreateModeTest, FlagsAndOutcome) {
  const CreateCase &c = GetParam();
  std::string path = dir_ / "file";
  // Spit creates the file, so rows for a missing file must skip it: an empty file would open
  // instead of giving NotFound.
  if (c.fileExists) Spit(path, "old");
  QKRef<IQKFileChannel> file;
  // The call is wrapped because each outcome runs it differently: directly, inside MessageOf or
  // inside EXPECT_THROW. `file` is declared outside so that the descriptor is still open for the
  // fcntl check.
  auto open = [&] { file = IQKFileChannel::Create(Str(path), c.mode); };
  switch (c.outcome) {
    case Outcome::Opens: {
      open();
      int flags = ::fcntl(file->OSHandle(), F_GETFL);
      // The access mode is a field, not a set of bits: O_RDONLY is 0 and can't be tested with a
      // plain `&`, hence the mask and the comparison.
      EXPECT_EQ(flags & O_ACCMODE, c.access);
      EXPECT_EQ((flags & O_APPEND) != 0, c.append);
      // Nothing was written, so any change comes from the open itself: with mode 0xA "old" has
      // become "".
      EXPECT_EQ(Slurp(path), c.after);
      break;
    }
    case Outcome::NotFound:
      // rfind from position 0 can match only at the start, so this is a prefix test that leaves
      // the flags and the system's text open.
      EXPECT_EQ(MessageOf<QKFileNotFound>(open).rfind("open('" + path + "', ", 0), 0u);
      break;
    case Outcome::Exists:
      EXPECT_THROW(open(), QKFileExists);
      // A refused open must not have emptied or replaced the file on its way to the exception.
      EXPECT_EQ(Slurp(path), "old");
      break;
  }
}

// The rows show how mode bits combine: 0x2 opens write-only and keeps "old", 0xA also truncates,
// 0x10 makes a missing file yet opens it read-only, and 0x31 fails on an existing file just as
// 0x21 does.
INSTANTIATE_TEST_SUITE_P(
    Table, CreateModeTest,
    ::testing::Values(
        CreateCase{"AccessZeroReads", 0x0, true, Outcome::Opens, O_RDONLY, false, "old"},
        CreateCase{"ReadOnly", 0x1, true, Outcome::Opens, O_RDONLY, false, "old"},
        CreateCase{"ReadMissing", 0x1, false, Outcome::NotFound, 0, false, ""},
        CreateCase{"WriteOnlyKeepsContents", 0x2, true, Outcome::Opens, O_WRONLY, false, "old"},
        CreateCase{"WriteMissingWithoutCreate", 0x2, false, Outcome::NotFound, 0, false, ""},
        CreateCase{"ReadWrite", 0x3, true, Outcome::Opens, O_RDWR, false, "old"},
        CreateCase{"WriteAppendCreate", 0x16, false, Outcome::Opens, O_WRONLY, true, ""},
        CreateCase{"Truncate", 0xA, true, Outcome::Opens, O_WRONLY, false, ""},
        CreateCase{"CreateReadOnly", 0x10, false, Outcome::Opens, O_RDONLY, false, ""},
        CreateCase{"CreateNewMissing", 0x22, false, Outcome::Opens, O_WRONLY, false, ""},
        CreateCase{"CreateNewExisting", 0x21, true, Outcome::Exists, 0, false, ""},
        CreateCase{"CreateNewWinsOverCreate", 0x31, true, Outcome::Exists, 0, false, ""},
        CreateCase{"NoCacheHint", 0x101, true, Outcome::Opens, O_RDONLY, false, "old"},
        CreateCase{"OtherBitsIgnored", 0x1041, true, Outcome::Opens, O_RDONLY, false, "old"}),
    [](const ::testing::TestParamInfo<CreateCase> &info) { return std::string(info.param.name); });

using FileChannelTest = IoTest;

TEST_F(FileChannelTest, CreatedFileGetsAllPermissionsLessTheUmask) {
  // The umask belongs to the whole process, so it is put back straight after the one call that
  // needs it.
  mode_t old = ::umask(027);
  QKRef<IQKFileChannel> file = IQKFileChannel::Create(Str(dir_ / "new"), 0x12);
  ::umask(old);
  struct stat status;
  ASSERT_EQ(::stat((dir_ / "new").c_str(), &status), 0);
  // A request for 0777 less the mask 027 leaves 0750. The 07777 mask drops the file type bits from
  // st_mode.
  EXPECT_EQ(status.st_mode & 07777, 0750u);
}

TEST_F(FileChannelTest, NullPathThrows) {
  EXPECT_THROW(IQKFileChannel::Create(nullptr, 0x1), qkfoundation::base::QKNullPtr);
}

TEST_F(FileChannelTest, PositionSizeAndTruncate) {
  QKRef<IQKFileChannel> file = IQKFileChannel::Create(Str(dir_ / "f"), 0x13);
  file->WriteFully("hello world", 11);
  EXPECT_EQ(file->Position(), 11);
  EXPECT_EQ(file->Size(), 11);
  char bytes[5];
  file->Position(0, IQKFileChannel::FromStart)->ReadFully(bytes, 5);
  EXPECT_EQ(std::string(bytes, 5), "hello");
  // The first read ended at 5, so one step on skips the space and reads "wo" from 6. Next, -3 from
  // the end of 11 bytes gives 8, where "rld" starts.
  file->Position(1, IQKFileChannel::FromCurrent)->ReadFully(bytes, 2);
  EXPECT_EQ(std::string(bytes, 2), "wo");
  file->Position(-3, IQKFileChannel::FromEnd)->ReadFully(bytes, 3);
  EXPECT_EQ(std::string(bytes, 3), "rld");
  // The position is now 11, the end of the file, which Read reports as 0 bytes and not as an
  // exception.
  EXPECT_EQ(file->Read(bytes, 5), 0u);
  EXPECT_EQ(file->Truncate(5)->Size(), 5);
  file->Flush();
  EXPECT_EQ(file->GetChannelId(), 0);
  file->Close();
  EXPECT_EQ(file->OSHandle(), -1);
  // Closing twice is allowed; the handle is already -1 by now.
  file->Close();
}

TEST_F(FileChannelTest, MappingsByMode) {
  std::string path = dir_ / "m";
  Spit(path, "abcdefgh");
  QKRef<IQKFileChannel> file = IQKFileChannel::Create(Str(path), 0x3);

  IQKData *readOnly = file->Map(IQKFileChannel::MapReadOnly, 0, 8);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(readOnly->BytePtr()), 8), "abcdefgh");
  // Copy of a read-only mapping hands back the same object, whereas the writable mapping below has
  // to give a new one.
  QKRef<IQKData> same = QKRef<IQKData>::Adopt(readOnly->Copy());
  EXPECT_EQ(same.Get(), readOnly);

  IQKData *shared = file->Map(IQKFileChannel::MapReadWrite, 0, 8);
  // The bytes are exposed as const, so the cast is needed to store through the mapping.
  const_cast<uint8_t *>(shared->BytePtr())[0] = 'A';
  // The snapshot falls between the two stores: it holds 'A' but must not pick up the 'B' written
  // afterwards.
  QKRef<IQKData> snapshot = QKRef<IQKData>::Adopt(shared->Copy());
  EXPECT_NE(snapshot.Get(), shared);
  const_cast<uint8_t *>(shared->BytePtr())[1] = 'B';
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(snapshot->BytePtr()), 8), "Abcdefgh");

  IQKData *copyOnWrite = file->Map(IQKFileChannel::MapPrivate, 0, 8);
  const_cast<uint8_t *>(copyOnWrite->BytePtr())[7] = 'H';
  EXPECT_EQ(copyOnWrite->Length(), 8u);
  // Both stores through the shared mapping reached the file, while the 'H' stored through the
  // private one stayed out of it: the last byte is still 'h'.
  EXPECT_EQ(Slurp(path), "ABcdefgh");

  // mmap refuses a length of zero, and that must surface as an exception, not as an empty data
  // object.
  EXPECT_THROW(file->Map(IQKFileChannel::MapReadOnly, 0, 0), QKSysError);
}

// Whether `fd` is an open descriptor, asked with fcntl.
bool IsOpen(int fd) {
  // errno is read only after fcntl has failed; a failure other than EBADF still counts as open.
  return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

TEST_F(FileChannelTest, WrapWithDuplicateLeavesTheDescriptorOpen) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  IQKChannel *channel = IQKChannel::Wrap(fds[1], true);
  EXPECT_NE(channel->OSHandle(), fds[1]);
  // The duplicate's number is noted before Close, since a closed channel may no longer give it.
  int copy = channel->OSHandle();
  channel->WriteFully("ping", 4);
  channel->Close();
  EXPECT_FALSE(IsOpen(copy));
  EXPECT_TRUE(IsOpen(fds[1]));
  char bytes[4];
  ASSERT_EQ(::read(fds[0], bytes, 4), 4);
  EXPECT_EQ(std::string(bytes, 4), "ping");
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST_F(FileChannelTest, WrapWithoutDuplicateTakesTheDescriptorOver) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  IQKChannel *closed = IQKChannel::Wrap(fds[0], false);
  EXPECT_EQ(closed->OSHandle(), fds[0]);
  closed->Close();
  EXPECT_FALSE(IsOpen(fds[0]));

  {
    auto *pool = qkfoundation::base::IQKAutoReleasePool::Create();
    // The result is left to the inner pool. In the fixture's pool the channel would live until the
    // test ends, too late for the check below.
    IQKChannel::Wrap(fds[1], false);
    pool->Dispose();  // the channel is destroyed with the pool
  }
  EXPECT_FALSE(IsOpen(fds[1]));
}

TEST_F(FileChannelTest, WrapOfABadDescriptorThrows) {
  // Opening and closing a descriptor yields a number known to be unused, which a made-up number
  // would not guarantee.
  int fd = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_THROW(IQKChannel::Wrap(fd, true), QKSysError);
  EXPECT_THROW(IQKChannel::Wrap(fd, false), QKSysError);
}

TEST_F(FileChannelTest, SocketWriteToAGonePeerFailsWithoutSignal) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  IQKChannel *channel = IQKChannel::Wrap(fds[0], false);
  channel->Flush();
  ::close(fds[1]);
  try {
    channel->Write("x", 1);
    ADD_FAILURE() << "no exception";
  } catch (QKSysError &e) {
    // Writing to a socket whose peer is gone normally raises SIGPIPE, which by default ends the
    // process; reaching this line shows that the error came back as a code instead.
    EXPECT_EQ(e.Code(), EPIPE);
  }
}

TEST_F(FileChannelTest, FlushOfAPipeIsNotAFailure) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  IQKChannel *channel = IQKChannel::Wrap(fds[1], false);
  channel->Flush();
  ::close(fds[0]);
}

TEST_F(FileChannelTest, StandardChannelsAreImmortalSingletons) {
  // The array order matches the descriptor numbers 0, 1 and 2, so the index doubles as the
  // expected handle.
  IQKChannel *streams[] = {IQKChannel::StdInput(), IQKChannel::StdOutput(), IQKChannel::StdError()};
  for (int fd = 0; fd < 3; ++fd) {
    EXPECT_EQ(streams[fd]->OSHandle(), fd);
    IQKType::Release(IQKType::Retain(streams[fd]));
    EXPECT_EQ(IQKType::RetainCount(streams[fd]), IQKType::kImmortalRetainCount);
  }
  EXPECT_EQ(IQKChannel::StdInput(), streams[0]);
  EXPECT_EQ(IQKChannel::StdOutput(), streams[1]);
  EXPECT_EQ(IQKChannel::StdError(), streams[2]);
}

// A fresh process, so that the standard input channel is not made yet.
TEST(StandardChannelDeathTest, FailedExaminationIsTriedAgain) {
  // The "threadsafe" style runs the test program anew for the child instead of continuing from a
  // bare fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        int saved = ::dup(0);
        ::close(0);
        bool threw = false;
        try {
          // Descriptor 0 is closed here, so this must throw EBADF. The failure must not be
          // remembered: once 0 is restored, the second call has to give a working channel, or the
          // child exits with 1.
          IQKChannel::StdInput();
        } catch (QKSysError &e) {
          threw = e.Code() == EBADF;
        }
        ::dup2(saved, 0);
        ::close(saved);
        std::_Exit(threw && IQKChannel::StdInput()->OSHandle() == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace iotest
