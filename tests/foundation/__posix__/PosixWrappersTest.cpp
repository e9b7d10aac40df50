/*
 * Exercises the Posix wrappers against the real kernel, in a temporary directory where files are
 * needed. A failed call is expected to throw, and the checks pin the exception type, the errno
 * value and the message, which often repeats the arguments. Ordinary outcomes such as end of file,
 * end of a directory or no pending event come back as values. The kqueue tests build on the same
 * fixture and add a queue and a pipe: a change is submitted with one form of Kevent, and events
 * are fetched with the other.
 */
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "SystemTestSupport.h"
#include "__posix__/Posix.h"
#include "base/QKExceptions.h"
#include "data/IQKString.h"
#include "io/QKFileErrors.h"
#include "system/QKSysError.h"

namespace qkfoundation {
namespace systemtest {
namespace {

using posix::KEvent;
using posix::Posix;
using system::QKSysError;

// GoogleTest builds a new fixture object for each test, so files created in one test are not seen
// through dir_ in the next.
class PosixTest : public PoolTest {
 protected:
  void TouchFile(const std::string &path) { std::ofstream(path) << "x"; }
  TempDir dir_;
};

TEST_F(PosixTest, ExistsIsFalseForAMissingPathAndThrowsUnderAFile) {
  ASSERT_FALSE(dir_.Path().empty());
  EXPECT_TRUE(Posix::Exists(dir_.Path().c_str()));
  EXPECT_FALSE(Posix::Exists((dir_ / "missing").c_str()));
  TouchFile(dir_ / "file");
  const std::string under = dir_ / "file/below";
  // A missing last component is an answer, but a path that runs through a regular file is an
  // error. ENOTDIR still maps to QKFileNotFound, and Code tells it from ENOENT.
  try {
    Posix::Exists(under.c_str());
    FAIL() << "no exception";
  } catch (io::QKFileNotFound &e) {
    EXPECT_EQ(e.Code(), ENOTDIR);
    EXPECT_EQ(MessageOf(e), "stat('" + under + "') failed <20: Not a directory>");
  }
}

TEST_F(PosixTest, OpenOfAMissingFileNamesPathAndFlags) {
  const std::string path = dir_ / "missing";
  try {
    Posix::Open(path.c_str(), O_RDONLY);
    FAIL() << "no exception";
  } catch (io::QKFileNotFound &e) {
    // The number after the path is the flags value, and O_RDONLY is 0.
    EXPECT_EQ(MessageOf(e), "open('" + path + "', 0) failed <2: No such file or directory>");
  }
}

TEST_F(PosixTest, MkdirOfAnExistingDirectoryIsFileExists) {
  EXPECT_THROW(Posix::Mkdir(dir_.Path().c_str(), 0700), io::QKFileExists);
}

TEST_F(PosixTest, MkdirWithoutWritePermissionIsAccessDenied) {
  if (geteuid() == 0) GTEST_SKIP() << "root is never denied";
  const std::string locked = dir_ / "locked";
  // Mode 0500 lets the owner list and enter the directory but not create anything in it.
  Posix::Mkdir(locked.c_str(), 0500);
  EXPECT_THROW(Posix::Mkdir((locked + "/sub").c_str(), 0700), system::QKAccessDenied);
}

// The Makepath buffer holds 1,023 bytes of text and the NUL; the text is
// refused rather than cut, also at an embedded U+0000.
TEST_F(PosixTest, MakepathFitsTheBufferOrThrows) {
  char buffer[Posix::kMaxPath];
  std::string fits(1023, 'a');
  Posix::Makepath(data::IQKString::UTF8String(fits.c_str()), buffer);
  EXPECT_EQ(std::string(buffer), fits);

  // The accented letter is one UTF-16 unit but two UTF-8 bytes, and both must reach the buffer
  // unchanged.
  Posix::Makepath(data::IQKString::UTF8String("/t\xC3\xA9st"), buffer);
  EXPECT_STREQ(buffer, "/t\xC3\xA9st");

  std::string tooLong(1024, 'a');
  try {
    Posix::Makepath(data::IQKString::UTF8String(tooLong.c_str()), buffer);
    FAIL() << "no exception";
  } catch (QKSysError &e) {
    EXPECT_EQ(e.Code(), ENAMETOOLONG);
    // rfind with position 0 can match only at the start, so this is a prefix test; the rest of the
    // message is left open.
    EXPECT_EQ(MessageOf(e).rfind("path too long: '" + tooLong + "'", 0), 0u);
  }
  // 1,022 ASCII bytes and one three-byte unit do not fit either.
  std::string almost(1021, 'a');
  // 1,021 + 3 = 1,024 bytes, one more than fits, although the string has only 1,022 units. A check
  // that counted units would let it through.
  almost += "\xE2\x82\xAC";
  EXPECT_THROW(Posix::Makepath(data::IQKString::UTF8String(almost.c_str()), buffer), QKSysError);

  // The length 4 is passed explicitly, so the zero is part of the string and not its end.
  const unsigned short withNul[] = {'/', 'a', 0, 'b'};
  try {
    Posix::Makepath(data::IQKString::String(withNul, 4), buffer);
    FAIL() << "no exception";
  } catch (QKSysError &e) {
    EXPECT_EQ(e.Code(), EINVAL);
  }
  EXPECT_THROW(Posix::Makepath(nullptr, buffer), base::QKNullPtr);
}

TEST_F(PosixTest, ReaddirListsEveryEntryThenEnds) {
  TouchFile(dir_ / "one");
  TouchFile(dir_ / "two");
  DIR *directory = Posix::Opendir(dir_.Path().c_str());
  std::set<std::string> names;
  struct dirent entry;
  while (Posix::Readdir(directory, &entry)) names.insert(entry.d_name);
  closedir(directory);
  // The dot entries are passed on, not filtered. A set is compared because directory order is not
  // defined.
  EXPECT_EQ(names, (std::set<std::string>{".", "..", "one", "two"}));
  EXPECT_THROW(Posix::Opendir((dir_ / "missing").c_str()), io::QKFileNotFound);
}

TEST_F(PosixTest, FtsWalksTheTree) {
  Posix::Mkdir((dir_ / "sub").c_str(), 0700);
  TouchFile(dir_ / "sub/leaf");
  std::string root = dir_.Path();
  // fts takes a null-terminated list of writable strings, hence the local copy of the path; it
  // must outlive the walk.
  char *paths[] = {&root[0], nullptr};
  FTS *fts = Posix::Fts_open(paths, FTS_PHYSICAL | FTS_NOCHDIR, nullptr);
  std::set<std::string> seen;
  while (FTSENT *entry = Posix::Fts_read(fts)) {
    // A directory is visited twice, before and after its contents. FTS_DP marks the second visit,
    // which is skipped.
    if (entry->fts_info != FTS_DP) seen.insert(entry->fts_path);
  }
  Posix::Fts_close(fts);
  EXPECT_EQ(seen, (std::set<std::string>{root, root + "/sub", root + "/sub/leaf"}));
}

TEST_F(PosixTest, LinksRenameAndUnlink) {
  const std::string file = dir_ / "file";
  TouchFile(file);
  Posix::Symlink(file.c_str(), (dir_ / "link").c_str());
  char text[PATH_MAX];
  // readlink writes no terminating NUL, so the text is built from the returned length.
  int length = Posix::Readlink((dir_ / "link").c_str(), text, sizeof text);
  EXPECT_EQ(std::string(text, length), file);
  EXPECT_TRUE(S_ISLNK(Posix::Lstat((dir_ / "link").c_str()).st_mode));
  Posix::Link(file.c_str(), (dir_ / "hard").c_str());
  // The hard link is a second name for the same inode, so the count is 2; the symbolic link adds
  // nothing to it.
  EXPECT_EQ(Posix::Stat(file.c_str()).st_nlink, 2u);
  Posix::Rename((dir_ / "hard").c_str(), (dir_ / "moved").c_str());
  Posix::Unlink((dir_ / "moved").c_str());
  EXPECT_THROW(Posix::Unlink((dir_ / "moved").c_str()), io::QKFileNotFound);
  char resolved[PATH_MAX];
  Posix::Realpath((dir_ / "link").c_str(), resolved);
  char expected[PATH_MAX];
  // The expected path is resolved too, since the temporary directory may itself lie behind a
  // symbolic link.
  ASSERT_NE(realpath(file.c_str(), expected), nullptr);
  EXPECT_STREQ(resolved, expected);
}

TEST_F(PosixTest, DescriptorsReadWriteSeekAndFail) {
  int fd = Posix::Open((dir_ / "data").c_str(), O_RDWR | O_CREAT, 0600);
  EXPECT_EQ(Posix::Write(fd, "hello", 5), 5u);
  // From offset 1, four of the five bytes remain. The read asks for 8 and gets 4, and the zeroed
  // buffer ends the string.
  EXPECT_EQ(Posix::Lseek(fd, 1, SEEK_SET), 1);
  char buffer[8] = {};
  EXPECT_EQ(Posix::Read(fd, buffer, sizeof buffer), 4u);
  EXPECT_STREQ(buffer, "ello");
  // End of file is a count of 0, not an exception.
  EXPECT_EQ(Posix::Read(fd, buffer, sizeof buffer), 0u);
  Posix::Ftruncate(fd, 2);
  EXPECT_EQ(Posix::Fstat(fd).st_size, 2);
  int copy = Posix::Dup(fd);
  // A duplicate made by dup starts without close-on-exec.
  EXPECT_EQ(Posix::Fcntl(copy, F_GETFD) & FD_CLOEXEC, 0);
  Posix::Close(copy);
  Posix::Close(fd);
  // No descriptor is opened in this test after the first close, so the number is still unused and
  // the second close gets EBADF.
  try {
    Posix::Close(fd);
    FAIL() << "no exception";
  } catch (QKSysError &e) {
    EXPECT_EQ(e.Code(), EBADF);
    EXPECT_EQ(MessageOf(e), "close() failed <9: Bad file descriptor>");
  }
  // TryDup reports the bad descriptor as -1 where Dup throws for the same input.
  EXPECT_EQ(Posix::TryDup(fd), -1);
  try {
    Posix::Dup(fd);
    FAIL() << "no exception";
  } catch (QKSysError &e) {
    EXPECT_EQ(MessageOf(e), "dup(" + std::to_string(fd) + ") failed <9: Bad file descriptor>");
  }
}

TEST_F(PosixTest, PipeCarriesBytes) {
  int readFd = -1;
  int writeFd = -1;
  Posix::Pipe(readFd, writeFd);
  // Three bytes fit in the pipe's buffer, so the write does not block although nobody is reading
  // yet.
  EXPECT_EQ(Posix::Write(writeFd, "abc", 3), 3u);
  char buffer[4] = {};
  EXPECT_EQ(Posix::Read(readFd, buffer, 3), 3u);
  EXPECT_STREQ(buffer, "abc");
  Posix::Close(readFd);
  Posix::Close(writeFd);
}

TEST_F(PosixTest, ProcessArgumentsEnvironmentAndExecutable) {
  char **argv = Posix::NSGetArgv();
  ASSERT_GE(Posix::NSGetArgc(), 1);
  ASSERT_NE(argv[0], nullptr);
  // The argument vector ends with a null pointer at index argc.
  EXPECT_EQ(argv[Posix::NSGetArgc()], nullptr);
  EXPECT_NE(std::string(argv[0]).find("foundation_posix_tests"), std::string::npos);

  ::setenv("QKSYS_TEST_VARIABLE", "value", 1);
  bool found = false;
  for (char **entry = Posix::GetEnviron(); *entry; ++entry) {
    found = found || std::string(*entry) == "QKSYS_TEST_VARIABLE=value";
  }
  EXPECT_TRUE(found);
  // With false, an existing value is kept; with true, it is replaced.
  Posix::Setenv("QKSYS_TEST_VARIABLE", "other", false);
  EXPECT_STREQ(getenv("QKSYS_TEST_VARIABLE"), "value");
  Posix::Setenv("QKSYS_TEST_VARIABLE", "other", true);
  EXPECT_STREQ(getenv("QKSYS_TEST_VARIABLE"), "other");
  unsetenv("QKSYS_TEST_VARIABLE");

  char path[PATH_MAX];
  uint32_t size = sizeof path;
  Posix::NSGetExecutablePath(path, &size);
  char expected[PATH_MAX];
  // One byte is held back because readlink does not terminate the text.
  ssize_t length = readlink("/proc/self/exe", expected, sizeof expected - 1);
  ASSERT_GT(length, 0);
  expected[length] = '\0';
  EXPECT_STREQ(path, expected);

  // The size is read and written: four bytes are too few, so the call throws and stores the size
  // needed, the path's length plus 1 for the NUL.
  uint32_t small = 4;
  EXPECT_THROW(Posix::NSGetExecutablePath(path, &small), base::IQKException);
  EXPECT_EQ(small, static_cast<uint32_t>(length) + 1);
}

TEST_F(PosixTest, SysctlReadsTheLinuxTree) {
  char value[64] = {};
  // The count includes the NUL: five letters of "Linux" plus 1 make 6.
  EXPECT_EQ(Posix::Sysctl("kernel.ostype", value, sizeof value), 6u);
  EXPECT_STREQ(value, "Linux");
  // A null buffer only asks for the size.
  EXPECT_EQ(Posix::Sysctl("kernel.ostype", nullptr, 0), 6u);
  char small[2];
  try {
    Posix::Sysctl("kernel.ostype", small, sizeof small);
    FAIL() << "no exception";
  } catch (QKSysError &e) {
    EXPECT_EQ(e.Code(), ENOMEM);
    EXPECT_EQ(MessageOf(e).rfind("sysctlbyname('kernel.ostype') failed <12: ", 0), 0u);
  }
  EXPECT_THROW(Posix::Sysctl("kernel.no_such_name", value, sizeof value), io::QKFileNotFound);
  // Empty components and slashes make a name malformed, which is EINVAL; a well-formed name that
  // does not exist is QKFileNotFound.
  for (const char *bad : {"", "kernel..ostype", "..", "kernel/ostype", ".kernel", "kernel."}) {
    try {
      Posix::Sysctl(bad, value, sizeof value);
      ADD_FAILURE() << bad;
    } catch (QKSysError &e) {
      EXPECT_EQ(e.Code(), EINVAL) << bad;
    }
  }
}

TEST_F(PosixTest, LoaderFailuresCarryTheLoadersText) {
  EXPECT_NE(Posix::Dlsym("strlen"), nullptr);
  try {
    Posix::Dlsym("qk_no_such_symbol_anywhere");
    FAIL() << "no exception";
  } catch (base::IQKException &e) {
    // Only the prefix is compared, as the text after it is the loader's own wording.
    EXPECT_EQ(MessageOf(e).rfind("dlsym('qk_no_such_symbol_anywhere') failed: ", 0), 0u);
  }
  const std::string missing = dir_ / "missing.so";
  try {
    Posix::Dlopen(missing.c_str(), RTLD_NOW);
    FAIL() << "no exception";
  } catch (base::IQKException &e) {
    EXPECT_EQ(MessageOf(e).rfind("dlopen('" + missing + "') failed: ", 0), 0u);
  }
}

TEST_F(PosixTest, MappingsAndAdvice) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  void *mapping =
      Posix::Mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // Writing to the page shows that it is really mapped and writable.
  static_cast<char *>(mapping)[0] = 1;
  EXPECT_EQ(Posix::Madvise(mapping, page, MADV_NORMAL), 0);
  EXPECT_EQ(Posix::Munmap(mapping, page), 0);
  // Without MAP_ANONYMOUS a mapping needs a file, and -1 is not a valid descriptor.
  EXPECT_THROW(Posix::Mmap(nullptr, page, PROT_READ, MAP_PRIVATE, -1, 0), QKSysError);
  // The address is reported whole, not cut to 32 bits.
  void *odd = reinterpret_cast<void *>(0x123456789001ul);
  try {
    // The address is not page-aligned, so madvise refuses it; nothing is read or written there.
    Posix::Madvise(odd, page, MADV_NORMAL);
    FAIL() << "no exception";
  } catch (QKSysError &e) {
    EXPECT_EQ(MessageOf(e).rfind("madvise(0x123456789001, 0x", 0), 0u);
  }
}

TEST_F(PosixTest, DirectoriesLocksAndFileSystems) {
  const std::string sub = dir_ / "sub";
  Posix::Mkdir(sub.c_str(), 0700);
  // The working directory belongs to the whole process. An open descriptor lets fchdir restore it
  // for later tests.
  int here = Posix::Open(".", O_RDONLY | O_DIRECTORY);
  Posix::Chdir(sub.c_str());
  char cwd[PATH_MAX];
  Posix::Getcwd(cwd, sizeof cwd);
  char expected[PATH_MAX];
  ASSERT_NE(realpath(sub.c_str(), expected), nullptr);
  EXPECT_STREQ(cwd, expected);
  ASSERT_EQ(fchdir(here), 0);
  Posix::Close(here);
  // One byte has room for the NUL but for no path.
  EXPECT_THROW(Posix::Getcwd(cwd, 1), QKSysError);
  EXPECT_THROW(Posix::Chdir((dir_ / "missing").c_str()), io::QKFileNotFound);

  EXPECT_GT(Posix::Statfs(dir_.Path().c_str()).f_bsize, 0);
  int fd = Posix::Open((dir_ / "locked").c_str(), O_RDWR | O_CREAT, 0600);
  EXPECT_EQ(Posix::FLock(fd, LOCK_EX | LOCK_NB), 0);
  // A flock lock belongs to the open file description. This second open creates another one, so
  // the two conflict even inside one process; a duplicate of fd would share the lock.
  int other = Posix::Open((dir_ / "locked").c_str(), O_RDWR);
  try {
    Posix::FLock(other, LOCK_EX | LOCK_NB);
    ADD_FAILURE() << "no exception";
  } catch (QKSysError &e) {
    EXPECT_EQ(e.Code(), EWOULDBLOCK);
    // The 6 is LOCK_EX (2) | LOCK_NB (4).
    EXPECT_EQ(MessageOf(e).rfind("flock(" + std::to_string(other) + ", 6) failed <", 0), 0u);
  }
  EXPECT_EQ(Posix::FSync(fd), 0);
  // Dup2 closes what the target number referred to, points it at fd's file and returns that
  // number. Both numbers still need closing.
  EXPECT_EQ(Posix::Dup2(fd, other), other);
  Posix::Close(other);
  Posix::Close(fd);

  EXPECT_THROW(Posix::Rmdir(dir_.Path().c_str()), QKSysError);  // not empty
  EXPECT_EQ(Posix::Rmdir(sub.c_str()), 0);
}

TEST_F(PosixTest, FtsChildrenListsADirectory) {
  Posix::Mkdir((dir_ / "a").c_str(), 0700);
  TouchFile(dir_ / "b");
  std::string root = dir_.Path();
  char *paths[] = {&root[0], nullptr};
  FTS *fts = Posix::Fts_open(paths, FTS_PHYSICAL | FTS_NOCHDIR, nullptr);
  // Fts_children lists the directory returned by the last read, so the root must be read first.
  ASSERT_NE(Posix::Fts_read(fts), nullptr);
  std::set<std::string> names;
  for (FTSENT *child = Posix::Fts_children(fts, 0); child; child = child->fts_link) {
    // The names are copied into the set because the list belongs to fts and is gone after
    // Fts_close.
    names.insert(child->fts_name);
  }
  Posix::Fts_close(fts);
  EXPECT_EQ(names, (std::set<std::string>{"a", "b"}));
}

TEST_F(PosixTest, SocketpairForkAndExecve) {
  int first = -1;
  int second = -1;
  Posix::Socketpair(first, second, AF_UNIX, SOCK_STREAM, 0);
  pid_t child = Posix::Fork();
  if (child == 0) {
    const char reply = 'k';
    // The child leaves through _exit so that it runs neither the rest of the tests nor the exit
    // handlers copied from the parent. Its status is 0 only if the byte was written.
    _exit(write(second, &reply, 1) == 1 ? 0 : 1);
  }
  char received = 0;
  // Blocks until the child has written, so no other synchronisation is needed; waitpid then reaps
  // the child.
  EXPECT_EQ(Posix::Read(first, &received, 1), 1u);
  EXPECT_EQ(received, 'k');
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  Posix::Close(first);
  Posix::Close(second);

  // A failed execve returns to its caller as an exception.
  const std::string missing = dir_ / "missing";
  // A list holding only the null terminator serves as both empty arguments and empty environment.
  char *const argv[] = {nullptr};
  try {
    Posix::Execve(missing.c_str(), argv, argv);
    FAIL() << "no exception";
  } catch (io::QKFileNotFound &e) {
    EXPECT_EQ(MessageOf(e), "execve('" + missing + "') failed <2: No such file or directory>");
  }
}

// Each test starts with an empty queue and a fresh pipe. The descriptors are members, so a test
// may replace one as long as TearDown can still close it.
class KqueueTest : public PosixTest {
 protected:
  void SetUp() override {
    PosixTest::SetUp();
    kq_ = Posix::Kqueue();
    Posix::Pipe(read_, write_);
  }
  void TearDown() override {
    close(read_);
    close(write_);
    close(kq_);
    PosixTest::TearDown();
  }
  // Starts from a zeroed event and fills in the four fields these tests use.
  static KEvent Change(int fd, int16_t filter, uint16_t flags, void *udata = nullptr) {
    KEvent change = {};
    change.ident = static_cast<uintptr_t>(fd);
    change.filter = filter;
    change.flags = flags;
    change.udata = udata;
    return change;
  }
  // A zero timeout polls: Kevent returns at once whether or not an event is ready.
  static constexpr timespec kNoWait = {0, 0};
  int kq_ = -1;
  int read_ = -1;
  int write_ = -1;
};

TEST_F(KqueueTest, ReadFilterReportsBytesAndUserData) {
  int marker = 0;
  EXPECT_EQ(Posix::Kevent(kq_, Change(read_, KEvent::kFilterRead, KEvent::kAdd, &marker)), 0);
  // With nothing ready, the result is a zeroed event, so filter 0 means "no event" in the checks
  // of this fixture.
  KEvent none = Posix::Kevent(kq_, &kNoWait);
  EXPECT_EQ(none.ident, 0u);
  EXPECT_EQ(none.filter, 0);
  EXPECT_EQ(none.udata, nullptr);

  Posix::Write(write_, "abc", 3);
  KEvent event = Posix::Kevent(kq_, &kNoWait);
  EXPECT_EQ(event.ident, static_cast<uintptr_t>(read_));
  EXPECT_EQ(event.filter, KEvent::kFilterRead);
  // The pointer given at registration comes back untouched, which lets a caller find its own state
  // from an event.
  EXPECT_EQ(event.udata, &marker);
  // For the read filter, data is the number of bytes waiting: the three of "abc".
  EXPECT_EQ(event.data, 3);

  // This closes the pipe's only write end. Once the three bytes are drained below, end of file is
  // all that is left to report.
  close(write_);
  write_ = Posix::Dup(read_);  // keep the number valid for TearDown
  char buffer[3];
  Posix::Read(read_, buffer, 3);
  event = Posix::Kevent(kq_, &kNoWait);
  EXPECT_EQ(event.filter, KEvent::kFilterRead);
  EXPECT_TRUE(event.flags & KEvent::kEof);
}

TEST_F(KqueueTest, ReadAndWriteOnOneDescriptorAreSeparateFilters) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  int one = 1;
  int two = 2;
  Posix::Kevent(kq_, Change(fds[0], KEvent::kFilterRead, KEvent::kAdd, &one));
  Posix::Kevent(kq_, Change(fds[0], KEvent::kFilterWrite, KEvent::kAdd, &two));
  // A new socket has room to write and nothing to read, so only the write filter is ready.
  KEvent event = Posix::Kevent(kq_, &kNoWait);
  EXPECT_EQ(event.filter, KEvent::kFilterWrite);
  EXPECT_EQ(event.udata, &two);
  Posix::Write(fds[1], "x", 1);
  std::set<int16_t> filters;
  // Each call returns one event. Two calls in a row must yield both filters, in either order, so
  // one ready filter may not hide the other.
  for (int i = 0; i < 2; ++i) filters.insert(Posix::Kevent(kq_, &kNoWait).filter);
  EXPECT_EQ(filters, (std::set<int16_t>{KEvent::kFilterRead, KEvent::kFilterWrite}));

  // Deleting the write filter must leave the read filter on the same descriptor registered.
  Posix::Kevent(kq_, Change(fds[0], KEvent::kFilterWrite, KEvent::kDelete));
  event = Posix::Kevent(kq_, &kNoWait);
  EXPECT_EQ(event.filter, KEvent::kFilterRead);
  // Disabling silences the filter but keeps its registration, although the byte is still unread.
  Posix::Kevent(kq_, Change(fds[0], KEvent::kFilterRead, KEvent::kDisable));
  EXPECT_EQ(Posix::Kevent(kq_, &kNoWait).filter, 0);
  Posix::Kevent(kq_, Change(fds[0], KEvent::kFilterRead, KEvent::kEnable));
  // The enabling change carried a null udata, yet the pointer from the original registration is
  // returned.
  EXPECT_EQ(Posix::Kevent(kq_, &kNoWait).udata, &one);
  close(fds[0]);
  close(fds[1]);
}

TEST_F(KqueueTest, OneShotFiresOnce) {
  Posix::Kevent(kq_, Change(read_, KEvent::kFilterRead, KEvent::kAdd | KEvent::kOneShot));
  Posix::Write(write_, "a", 1);
  EXPECT_EQ(Posix::Kevent(kq_, &kNoWait).filter, KEvent::kFilterRead);
  // The byte was never read, so the descriptor is still readable; the silence comes from the
  // registration being used up by its first event.
  EXPECT_EQ(Posix::Kevent(kq_, &kNoWait).filter, 0);
}

TEST_F(KqueueTest, FailuresAreSystemErrors) {
  // Turns the outcome of a change into a number: the error code if it throws, 0 if it is accepted.
  auto codeOf = [this](const KEvent &change) {
    try {
      Posix::Kevent(kq_, change);
    } catch (QKSysError &e) {
      return e.Code();
    }
    return 0;
  };
  const int16_t kTimerFilter = -7;
  EXPECT_EQ(codeOf(Change(read_, kTimerFilter, KEvent::kAdd)), ENOSYS);
  // A flag outside the supported set makes the whole change fail, even next to valid ones, so it
  // is not silently ignored.
  EXPECT_EQ(codeOf(Change(read_, KEvent::kFilterRead, KEvent::kAdd | 0x0020)), ENOSYS);
  // The two changes before this one failed and registered nothing, so there is no read filter to
  // delete.
  EXPECT_EQ(codeOf(Change(read_, KEvent::kFilterRead, KEvent::kDelete)), ENOENT);
  EXPECT_EQ(codeOf(Change(12345, KEvent::kFilterRead, KEvent::kAdd)), EBADF);
  try {
    Posix::Kevent(kq_, Change(read_, kTimerFilter, KEvent::kAdd));
  } catch (QKSysError &e) {
    EXPECT_EQ(MessageOf(e), "kevent() failed <38: Function not implemented>");
  }
  // A failed change leaves the registrations as they were.
  EXPECT_EQ(Posix::Kevent(kq_, &kNoWait).filter, 0);
}

}  // namespace
}  // namespace systemtest
}  // namespace qkfoundation
