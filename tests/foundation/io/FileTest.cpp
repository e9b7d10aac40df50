// Whole-file, link and directory operations.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <set>
#include <string>
#include <thread>

#include "IoTestSupport.h"
#include "base/QKExceptions.h"
#include "data/IQKData.h"
#include "data/IQKDate.h"
#include "data/IQKList.h"
#include "io/IQKFile.h"
#include "io/QKFileErrors.h"
#include "system/QKSysError.h"

namespace iotest {
namespace {

using qkfoundation::base::QKException;
using qkfoundation::base::QKNullPtr;
using qkfoundation::data::IQKData;
using qkfoundation::data::IQKList;
using qkfoundation::data::IQKString;
using qkfoundation::io::IQKFile;
using qkfoundation::io::QKFileExists;
using qkfoundation::io::QKFileNotFound;
using qkfoundation::system::QKSysError;

// Exercises whole-file reads and writes, links, directories and dates against a real private
// directory. Each test sets the scene with plain system calls or the fixture's Spit, runs the file
// operation, and checks the result by an independent route such as Slurp, realpath or a lock held
// on a second descriptor. Failures are told apart by exception type, and where it matters also by
// errno code or by the start of the message.
std::string Bytes(IQKData *data) {
  return std::string(reinterpret_cast<const char *>(data->BytePtr()), data->Length());
}

using FileTest = IoTest;

TEST_F(FileTest, WriteThenReadWithAndWithoutLock) {
  std::string path = dir_ / "data";
  std::string content = Pattern(70000);
  // The second pass writes over the file left by the first, so it also shows that a write
  // replaces: appending would leave 140000 bytes.
  for (bool lock : {false, true}) {
    IQKFile::Write(Str(path), IQKData::Data(content.data(), content.size()), lock);
    EXPECT_EQ(Slurp(path), content);
    EXPECT_EQ(Bytes(IQKFile::Read(Str(path), lock)), content);
  }
  // Writing no bytes must still empty the file that held 70000, and reading it back gives a data
  // object of length 0, not null.
  IQKFile::Write(Str(path), IQKData::Data("", 0), false);
  EXPECT_EQ(Slurp(path), "");
  EXPECT_EQ(IQKFile::Read(Str(path), true)->Length(), 0u);
}

TEST_F(FileTest, ArgumentAndOpenFailures) {
  std::string missing = dir_ / "missing";
  EXPECT_THROW(IQKFile::Read(nullptr, false), QKNullPtr);
  EXPECT_THROW(IQKFile::Write(Str(missing), nullptr, false), QKNullPtr);
  EXPECT_THROW(IQKFile::Write(nullptr, IQKData::Data("x", 1), false), QKNullPtr);
  // The prefix pins the path, the open flags 0 (O_RDONLY) and errno 2 (ENOENT); the system's
  // wording after that is left open.
  EXPECT_EQ(MessageOf<QKFileNotFound>([&] {
              IQKFile::Read(Str(missing), false);
            }).rfind("open('" + missing + "', 0) failed <2: ", 0),
            0u);
  // Neither the write with null data nor the failed read may have created the file.
  EXPECT_FALSE(IQKFile::Exists(Str(missing)));
}

TEST_F(FileTest, FullDeviceIsDiskFull) {
  // Writes to /dev/full fail with ENOSPC, so a full disk can be tested without filling one.
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  EXPECT_THROW(IQKFile::Write(Str("/dev/full"), IQKData::Data("x", 1), false),
               qkfoundation::io::QKDiskFull);
}

TEST_F(FileTest, LockedWriteTruncatesOnlyOnceTheLockIsHeld) {
  std::string path = dir_ / "locked";
  Spit(path, "old contents");
  // A flock lock belongs to the open file description, so this separate open conflicts with the
  // writer's lock although both are in one process.
  int holder = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_SH), 0);

  std::atomic<bool> done{false};
  std::thread writer([&] {
    // The thread makes and disposes of its own pool, so that what it autoreleases is dealt with
    // before it reports done.
    auto *pool = qkfoundation::base::IQKAutoReleasePool::Create();
    IQKFile::Write(Str(path), IQKData::Data("new", 3), true);
    pool->Dispose();
    done = true;
  });
  // The writer has opened the file and waits for the lock; the reader's view
  // of the contents must be whole meanwhile.
  for (int i = 0; i < 20 && !done; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Truncating as part of the open would show up here as an empty file during the roughly 200 ms
    // of watching.
    EXPECT_EQ(Slurp(path), "old contents");
  }
  // Checked while the shared lock is still held: a finished writer would mean that it did not
  // wait.
  EXPECT_FALSE(done);
  ::flock(holder, LOCK_UN);
  // The join must come before the last Slurp, or that could catch the file between truncation and
  // writing.
  writer.join();
  ::close(holder);
  EXPECT_EQ(Slurp(path), "new");
}

TEST_F(FileTest, TooLargeIsRefusedBeforeReading) {
  std::string path = dir_ / "sparse";
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  // 3LL << 30 is 3221225472 bytes, more than a signed 32-bit int can hold. ftruncate sets the size
  // without writing data, so the file takes hardly any disk space.
  int result = ::ftruncate(fd, 3LL << 30);
  ::close(fd);
  if (result != 0) GTEST_SKIP() << "no sparse files here";
  EXPECT_EQ(MessageOf<QKException>([&] { IQKFile::Read(Str(path), false); }),
            "File '" + path + "' too large (size=3221225472)");
}

TEST_F(FileTest, LinksRenameAndDelete) {
  std::string a = dir_ / "a", b = dir_ / "b", c = dir_ / "c";
  Spit(a, "A");
  IQKFile::Hardlink(Str(a), Str(b));
  EXPECT_EQ(Slurp(b), "A");
  EXPECT_THROW(IQKFile::Hardlink(Str(a), Str(b)), QKFileExists);
  IQKFile::Rename(Str(b), Str(c));
  EXPECT_FALSE(IQKFile::Exists(Str(b)));
  EXPECT_TRUE(IQKFile::Exists(Str(c)));
  // This removes one of two names for the same file; "a" remains for the TryDelete calls below.
  IQKFile::Delete(Str(c));
  EXPECT_THROW(IQKFile::Delete(Str(c)), QKFileNotFound);
  EXPECT_TRUE(IQKFile::TryDelete(Str(a)));
  // TryDelete answers false for a missing file and for a null path, where Delete on a missing file
  // throws.
  EXPECT_FALSE(IQKFile::TryDelete(Str(a)));
  EXPECT_FALSE(IQKFile::TryDelete(nullptr));
}

TEST_F(FileTest, ExistsAndIsDirectory) {
  std::string file = dir_ / "file";
  Spit(file, "x");
  EXPECT_TRUE(IQKFile::Exists(Str(file)));
  EXPECT_TRUE(IQKFile::IsDirectory(Str(dir_.Path())));
  EXPECT_FALSE(IQKFile::IsDirectory(Str(file)));
  EXPECT_FALSE(IQKFile::IsDirectory(Str(dir_ / "missing")));
  // A missing last component means false, but a path that runs through a regular file is an error
  // and throws, here and in IsDirectory alike.
  EXPECT_EQ(MessageOf<QKFileNotFound>([&] {
              IQKFile::Exists(Str(file + "/below"));
            }).rfind("stat('" + file + "/below') failed", 0),
            0u);
  EXPECT_THROW(IQKFile::IsDirectory(Str(file + "/below")), QKFileNotFound);
}

TEST_F(FileTest, EmbeddedNulIsRefused) {
  // The string is built from counted UTF-16 units, so the zero is kept. As a C path it would end
  // after "a" and name another file, hence EINVAL.
  const unsigned short units[] = {'a', 0, 'b'};
  IQKString *path = IQKString::String(units, 3);
  try {
    IQKFile::Exists(path);
    ADD_FAILURE() << "no exception";
  } catch (QKSysError &e) {
    EXPECT_EQ(e.Code(), EINVAL);
  }
}

TEST_F(FileTest, JunctionResolvesItsTarget) {
  std::string target = dir_ / "target", link = dir_ / "link";
  Spit(target, "T");
  char real[PATH_MAX];
  // The temporary directory may itself lie behind symbolic links, so the expected text is the
  // resolved path and not the one the test built.
  ASSERT_NE(::realpath(target.c_str(), real), nullptr);
  IQKFile::Junction(Str(dir_.Path() + "/./target"), Str(link));
  EXPECT_TRUE(IQKFile::IsJunction(Str(link)));
  EXPECT_FALSE(IQKFile::IsJunction(Str(target)));
  EXPECT_FALSE(IQKFile::IsJunction(Str(dir_ / "missing")));
  // A name of 2000 bytes is longer than common file systems allow; the question is still answered
  // with false instead of an exception.
  EXPECT_FALSE(IQKFile::IsJunction(Str(std::string(2000, 'l'))));
  EXPECT_EQ(Utf8(IQKFile::ReadJunction(Str(link))), real);
  IQKFile::RemoveJunction(Str(link));
  EXPECT_FALSE(IQKFile::Exists(Str(link)));
  // The target is resolved first and therefore has to exist, unlike that of a plain symlink.
  EXPECT_THROW(IQKFile::Junction(Str(dir_ / "missing"), Str(link)), QKFileNotFound);
}

TEST_F(FileTest, ReadJunctionOfTextsAroundTheFirstBufferSize) {
  // readlink cuts long texts without an error, so a result that exactly fills the buffer can't be
  // told from a cut one. The lengths sit just below, at and above 1024, and 3000 lies beyond twice
  // that.
  for (std::size_t length : {1023u, 1024u, 1025u, 3000u}) {
    std::string text(length, 'x');
    text[0] = '/';
    std::string link = dir_ / ("link" + std::to_string(length));
    ASSERT_EQ(::symlink(text.c_str(), link.c_str()), 0);
    EXPECT_EQ(Utf8(IQKFile::ReadJunction(Str(link))), text) << length;
  }
}

TEST_F(FileTest, MkDirsMakesEveryMissingLevel) {
  std::string deep = dir_ / "one/two/three/";
  IQKFile::MkDirs(Str(deep));
  EXPECT_TRUE(IQKFile::IsDirectory(Str(dir_ / "one/two/three")));
  // Levels that exist already are accepted by MkDirs, while MkDir on an existing directory throws.
  IQKFile::MkDirs(Str(deep));
  EXPECT_THROW(IQKFile::MkDir(Str(dir_ / "one")), QKFileExists);
  IQKFile::MkDir(Str(dir_ / "one/other"));
  EXPECT_TRUE(IQKFile::IsDirectory(Str(dir_ / "one/other")));

  std::string file = dir_ / "file";
  Spit(file, "x");
  // An existing file as the last level gives QKFileExists; a file in the middle of the path gives
  // QKFileNotFound.
  EXPECT_THROW(IQKFile::MkDirs(Str(file)), QKFileExists);
  EXPECT_THROW(IQKFile::MkDirs(Str(file + "/sub")), QKFileNotFound);
}

TEST_F(FileTest, ListChildrenGivesTheEntryNames) {
  for (const char *name : {"b", "a", "caf\xC3\xA9", ".hidden"}) Spit(dir_ / name, "");
  IQKFile::MkDir(Str(dir_ / "sub"));
  IQKList *children = IQKFile::ListChildren(Str(dir_.Path()));
  // Directories are read in no fixed order, so the names are compared as a set. "." and ".." must
  // not be among them.
  std::set<std::string> names;
  for (int i = 0; i < children->Count(); ++i) {
    names.insert(Utf8(static_cast<IQKString *>(children->Get(i))));
  }
  EXPECT_EQ(names, (std::set<std::string>{"a", "b", "caf\xC3\xA9", ".hidden", "sub"}));
  EXPECT_EQ(IQKFile::ListChildren(Str(dir_ / "sub"))->Count(), 0);

  std::string file = dir_ / "a";
  try {
    IQKFile::ListChildren(Str(file));
    ADD_FAILURE() << "no exception";
  } catch (QKFileNotFound &e) {
    // The type is QKFileNotFound although the path exists; the code ENOTDIR is what tells this
    // case from a missing directory.
    EXPECT_EQ(e.Code(), ENOTDIR);
    EXPECT_EQ(Utf8(e.What()).rfind("ListChildren: '" + file + "' is not a directory <", 0), 0u);
  }
  EXPECT_THROW(IQKFile::ListChildren(Str(dir_ / "missing")), QKFileNotFound);
}

TEST_F(FileTest, ModDateIsTheModificationTime) {
  std::string path = dir_ / "dated";
  Spit(path, "x");
  // utimensat takes the access time first and the modification time second. They differ widely, so
  // returning the wrong one would show, and half a second is exact in a double.
  struct timespec times[2] = {{1000, 0}, {1234567890, 500000000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  EXPECT_DOUBLE_EQ(IQKFile::ModDate(Str(path))->GetTime(), 1234567890.5);
  EXPECT_THROW(IQKFile::ModDate(Str(dir_ / "missing")), QKFileNotFound);
}

}  // namespace
}  // namespace iotest
