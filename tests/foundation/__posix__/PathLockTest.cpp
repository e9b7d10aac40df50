// The lock file that keeps two processes out of one section: it serialises
// its holders, goes with the last of them, and takes nothing that is not a
// file of this user.

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <thread>

#include "ForkedChild.h"
#include "SystemTestSupport.h"
#include "__posix__/QKPathLock.h"
#include "system/QKSysError.h"

namespace qkfoundation {
namespace systemtest {
namespace {

using posix::QKPathLock;

// The lock path lies inside the fixture's own directory, so holders in one test do not meet those
// of another. Exists follows symbolic links, as access does.
class PathLockTest : public PoolTest {
 protected:
  std::string Path() const { return dir_ / "section.lock"; }
  bool Exists() const { return ::access(Path().c_str(), F_OK) == 0; }
  TempDir dir_{"qklock"};
};

TEST_F(PathLockTest, HoldersTakeTurnsAndTheLastRemovesTheFile) {
  // Held through a pointer so that the lock can be released in the middle of the test by reset.
  auto first = std::make_unique<QKPathLock>(Path().c_str());
  struct stat status = {};
  ASSERT_EQ(::stat(Path().c_str(), &status), 0);
  // Only the owner may read or write the lock file.
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  std::atomic<bool> inside{false};
  std::future<void> second = std::async(std::launch::async, [&] {
    QKPathLock lock(Path().c_str());
    inside = true;
  });
  // The second holder waits as long as the first holds: a second is long.
  EXPECT_EQ(second.wait_for(std::chrono::seconds(1)), std::future_status::timeout);
  EXPECT_FALSE(inside);
  first.reset();
  ASSERT_EQ(second.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  // Rethrows whatever the task threw, so a failed acquisition is not mistaken for a finished one.
  second.get();
  EXPECT_TRUE(inside);
  EXPECT_FALSE(Exists());
}

TEST_F(PathLockTest, ManyHoldersNeverOverlap) {
  std::atomic<int> holders{0};
  std::atomic<int> overlaps{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        QKPathLock lock(Path().c_str());
        // fetch_add returns the count before the increment: 0 means the section was empty, and 1
        // or more means another of the four threads was inside.
        if (holders.fetch_add(1) != 0) ++overlaps;
        holders.fetch_sub(1);
      }
    });
  }
  for (std::thread &thread : threads) thread.join();
  EXPECT_EQ(overlaps, 0);
  EXPECT_FALSE(Exists());
}

TEST_F(PathLockTest, AnythingButAFileOfThisUserIsRefusedAndLeft) {
  std::ofstream(dir_ / "target") << "x";
  ASSERT_EQ(::symlink((dir_ / "target").c_str(), Path().c_str()), 0);
  try {
    QKPathLock lock(Path().c_str());
    ADD_FAILURE() << "a symbolic link was taken";
  } catch (system::QKAccessDenied &e) {
    EXPECT_EQ(MessageOf(e).rfind("Not a lock file of this user: " + Path(), 0), 0u) << MessageOf(e);
  }
  struct stat status = {};
  // lstat looks at the link itself; stat would follow it to the target and could not show that the
  // link was left in place.
  EXPECT_EQ(::lstat(Path().c_str(), &status), 0);
  EXPECT_TRUE(S_ISLNK(status.st_mode));
  ::unlink(Path().c_str());

  ASSERT_EQ(::mkdir(Path().c_str(), 0700), 0);
  EXPECT_THROW(QKPathLock(Path().c_str()), system::QKSysError);
  ::rmdir(Path().c_str());

  // Giving a file to another user takes root's rights, so this case runs only as root.
  if (::geteuid() == 0) {
    std::ofstream(Path()) << "";
    ASSERT_EQ(::chown(Path().c_str(), testsupport::ForkedChild::kNobody,
                      testsupport::ForkedChild::kNobody),
              0);
    EXPECT_THROW(QKPathLock(Path().c_str()), system::QKAccessDenied);
    // The refusal must not remove the other user's file, although a normal release by the last
    // holder removes it.
    EXPECT_TRUE(Exists());
  }
}

}  // namespace
}  // namespace systemtest
}  // namespace qkfoundation
