// The user's name and home from the password entry, with the fall-backs and
// the refusal of names that would leave a directory. The password database
// and the login name answer through stand-ins of this test program: the
// system's own answers unless a test sets one.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include "PoolTest.h"
#include "ThreadTestSupport.h"
#include "base/QKExceptions.h"
#include "system/IQKEnvironment.h"

namespace {

// As constructed, it lets the system answer. Once set is true, a nonzero error outranks entry, and
// login decides separately whether getlogin_r has a name to give.
struct Accounts {
  bool set = false;  // false: the system answers
  int error = 0;     // what getpwuid_r fails with
  bool entry = true;
  std::string name;
  std::string home;
  bool login = true;
  std::string loginName;
};

std::mutex gMutex;
Accounts gAccounts;

// Copies `text` and its NUL into the caller's buffer; false when it is full.
bool Put(const std::string &text, char *&cursor, const char *end, char *&field) {
  // The cursor never passes the end, so the difference is not negative and the cast is sound.
  // "alice" needs 6 bytes with its NUL.
  if (static_cast<std::size_t>(end - cursor) < text.size() + 1) return false;
  std::memcpy(cursor, text.c_str(), text.size() + 1);
  field = cursor;
  cursor += text.size() + 1;
  return true;
}

}  // namespace

// Defined in the program itself, this is found before the C library's function of the same name,
// so the signature and C linkage must match exactly.
extern "C" int getpwuid_r(uid_t uid, passwd *entry, char *buffer, size_t size, passwd **result) {
  std::unique_lock<std::mutex> lock(gMutex);
  if (!gAccounts.set) {
    // Released first, so that the real lookup, which may be slow, runs without the mutex;
    // gAccounts is not read after this.
    lock.unlock();
    using Real = int (*)(uid_t, passwd *, char *, size_t, passwd **);
    // RTLD_NEXT skips this definition; a plain lookup by name could find it again and recurse
    // without end. The static keeps the address after the first call.
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "getpwuid_r"));
    return real(uid, entry, buffer, size, result);
  }
  *result = nullptr;
  // The error is the return value, not errno. Returning 0 with a null result, as the next line
  // does, means that no such user exists.
  if (gAccounts.error != 0) return gAccounts.error;
  if (!gAccounts.entry) return 0;
  *entry = passwd{};
  char *cursor = buffer;
  const char *end = buffer + size;
  char *unused = nullptr;
  // The strings lie one after another in the caller's buffer: "alice", "/home/alice" and the empty
  // string take 6 + 12 + 1 = 19 bytes. If one doesn't fit, the result stays null.
  if (!Put(gAccounts.name, cursor, end, entry->pw_name) ||
      !Put(gAccounts.home, cursor, end, entry->pw_dir) || !Put("", cursor, end, unused)) {
    return ERANGE;  // the caller tries again with more room
  }
  entry->pw_passwd = entry->pw_shell = entry->pw_gecos = unused;
  entry->pw_uid = uid;
  *result = entry;
  return 0;
}

extern "C" int getlogin_r(char *buffer, size_t size) {
  std::unique_lock<std::mutex> lock(gMutex);
  if (!gAccounts.set) {
    lock.unlock();
    using Real = int (*)(char *, size_t);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "getlogin_r"));
    return real(buffer, size);
  }
  if (!gAccounts.login) return ENXIO;
  // The size must cover the NUL as well: "bob" needs 4 bytes.
  if (size < gAccounts.loginName.size() + 1) return ERANGE;
  std::memcpy(buffer, gAccounts.loginName.c_str(), gAccounts.loginName.size() + 1);
  return 0;
}

namespace qkfoundation {
namespace threadtest {
namespace {

using system::IQKEnvironment;

// kUnsafe expects QKIllegalState from UserName, kNone expects QKNullPtr.
enum class Outcome { kName, kUnsafe, kNone };

struct UserCase {
  const char *label;
  Accounts accounts;
  Outcome outcome;
  std::string name;  // with kName
  std::string home;  // what UserHome answers
};

void PrintTo(const UserCase &c, std::ostream *out) {
  *out << c.label;
}

// The login name is unavailable by default, so in such a case a correct name can only have come
// from the entry.
Accounts Entry(const std::string &name, const std::string &home, bool login = false,
               const std::string &loginName = "") {
  Accounts accounts;
  accounts.set = true;
  accounts.name = name;
  accounts.home = home;
  accounts.login = login;
  accounts.loginName = loginName;
  return accounts;
}

// Error 0 stands for a lookup that works but finds nobody; any other value makes the lookup itself
// fail.
Accounts NoEntry(int error, bool login, const std::string &loginName = "") {
  Accounts accounts = Entry("", "", login, loginName);
  accounts.entry = false;
  accounts.error = error;
  return accounts;
}

class UserNameTest : public testsupport::PoolTest, public ::testing::WithParamInterface<UserCase> {
 protected:
  void SetUp() override {
    PoolTest::SetUp();
    std::lock_guard<std::mutex> lock(gMutex);
    gAccounts = GetParam().accounts;
  }
  void TearDown() override {
    {
      // The inner block drops the lock before the base class tears down. The default value hands
      // the answers back to the system for whatever runs next.
      std::lock_guard<std::mutex> lock(gMutex);
      gAccounts = Accounts();
    }
    PoolTest::TearDown();
  }
};

TEST_P(UserNameTest, NameAndHome) {
  const UserCase &c = GetParam();
  IQKEnvironment *env = IQKEnvironment::Instance();
  switch (c.outcome) {
    case Outcome::kName:
      EXPECT_EQ(Text(env->UserName()), c.name);
      break;
    case Outcome::kUnsafe:
      EXPECT_THROW(env->UserName(), base::QKIllegalState);
      break;
    case Outcome::kNone:
      EXPECT_THROW(env->UserName(), base::QKNullPtr);
      break;
  }
  // Checked for every outcome: a refused or absent name must not keep the home from being
  // answered.
  EXPECT_EQ(Text(env->UserHome()), c.home);
}

// Name, home and the empty string need 5001 + 5007 + 1 = 10009 bytes; a smaller buffer gets
// ERANGE, and the caller must retry with a larger one.
const std::string kLongName(5000, 'u');  // more than the first buffer holds

// An empty field counts as absent: the name then comes from the login and the home becomes
// /var/empty. A login name passes the same check as an entry's, so "a/b" is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, UserNameTest,
    ::testing::Values(
        UserCase{"Entry", Entry("alice", "/home/alice"), Outcome::kName, "alice", "/home/alice"},
        UserCase{"LongEntry", Entry(kLongName, "/home/" + kLongName), Outcome::kName, kLongName,
                 "/home/" + kLongName},
        UserCase{"EntryWithoutNameOrHome", Entry("", "", true, "bob"), Outcome::kName, "bob",
                 "/var/empty"},
        UserCase{"NoEntry", NoEntry(0, true, "carol"), Outcome::kName, "carol", "/var/empty"},
        UserCase{"DatabaseFails", NoEntry(EIO, true, "dave"), Outcome::kName, "dave", "/var/empty"},
        UserCase{"NoEntryNoLogin", NoEntry(0, false), Outcome::kNone, "", "/var/empty"},
        UserCase{"Dot", Entry(".", "/home/x"), Outcome::kUnsafe, "", "/home/x"},
        UserCase{"DotDot", Entry("..", "/home/x"), Outcome::kUnsafe, "", "/home/x"},
        UserCase{"Slash", Entry("../../etc", "/home/x"), Outcome::kUnsafe, "", "/home/x"},
        UserCase{"UnsafeLogin", NoEntry(0, true, "a/b"), Outcome::kUnsafe, "", "/var/empty"}),
    [](const ::testing::TestParamInfo<UserCase> &info) { return info.param.label; });

}  // namespace
}  // namespace threadtest
}  // namespace qkfoundation
