// The process environment: variables, arguments, directories and user.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "PoolTest.h"
#include "TempDir.h"
#include "ThreadTestSupport.h"
#include "base/QKExceptions.h"
#include "data/IQKList.h"
#include "data/IQKMutableMap.h"
#include "data/IQKString.h"
#include "data/QKStringLiteral.h"
#include "system/IQKEnvironment.h"
#include "system/QKSysError.h"

namespace qkfoundation {
namespace threadtest {
namespace {

using data::IQKString;
using system::IQKEnvironment;

// A variable name no other run uses.
std::string UniqueName(const char *what) {
  return std::string("QKENV_TEST_") + what + "_" + std::to_string(getpid());
}

class EnvironmentTest : public testsupport::PoolTest {
 protected:
  IQKEnvironment *env = IQKEnvironment::Instance();
};

TEST_F(EnvironmentTest, OneProcessWideObject) {
  EXPECT_EQ(env, IQKEnvironment::Instance());
  EXPECT_EQ(env->ProcessId(), getpid());
  EXPECT_EQ(Text(env->NullDevice()), "/dev/null");
}

TEST_F(EnvironmentTest, GetSetAndRemove) {
  const std::string name = UniqueName("VAR");
  IQKString *fallback = S("fallback");
  unsetenv(name.c_str());
  EXPECT_EQ(env->Get(S(name), fallback), fallback);  // the very pointer
  EXPECT_EQ(env->Get(S(name), nullptr), nullptr);

  env->Set(S(name), S("caf\xC3\xA9 = yes"));
  EXPECT_STREQ(getenv(name.c_str()), "caf\xC3\xA9 = yes");
  EXPECT_EQ(Text(env->Get(S(name), fallback)), "caf\xC3\xA9 = yes");
  env->Set(S(name), S("again"));
  EXPECT_EQ(Text(env->Get(S(name), nullptr)), "again");

  env->Set(S(name), nullptr);
  EXPECT_EQ(getenv(name.c_str()), nullptr);
  EXPECT_EQ(env->Get(S(name), fallback), fallback);
  env->Set(S(name), nullptr);  // removing what is not there is no failure

  EXPECT_THROW(env->Get(nullptr, fallback), base::QKNullPtr);
  EXPECT_THROW(env->Set(nullptr, fallback), base::QKNullPtr);
}

// The value may be a secret: the failure names only the variable.
TEST_F(EnvironmentTest, FailedSetNamesTheVariableNotItsValue) {
  try {
    env->Set(S("BAD=NAME"), S("s3cr3t"));
    FAIL() << "no exception";
  } catch (system::QKSysError &e) {
    EXPECT_EQ(Text(e.What()), "setenv('BAD=NAME') failed <22: Invalid argument>");
  }
}

TEST_F(EnvironmentTest, SnapshotHoldsEveryVariable) {
  const std::string name = UniqueName("SNAP");
  setenv(name.c_str(), "a=b", 1);
  data::IQKMutableMap *snapshot = env->Snapshot();
  unsetenv(name.c_str());
  EXPECT_EQ(Text(static_cast<IQKString *>(snapshot->Get(S(name)))), "a=b");  // split at the first =
  EXPECT_EQ(env->Get(S(name), nullptr), nullptr);                            // a copy, not a view
}

// Entries without "=" are skipped, and of two equal names the first wins.
TEST_F(EnvironmentTest, SnapshotOfAnOddEnvironment) {
  char first[] = "DUP=first", second[] = "DUP=second", bare[] = "NOEQUALS",
       empty[] = "EMPTY=", equals[] = "EQ==x";
  char *odd[] = {first, second, bare, empty, equals, nullptr};
  char **saved = environ;
  environ = odd;
  data::IQKMutableMap *snapshot = env->Snapshot();
  environ = saved;
  EXPECT_EQ(snapshot->Count(), 3);
  EXPECT_EQ(Text(static_cast<IQKString *>(snapshot->Get(S("DUP")))), "first");
  EXPECT_EQ(Text(static_cast<IQKString *>(snapshot->Get(S("EMPTY")))), "");
  EXPECT_EQ(Text(static_cast<IQKString *>(snapshot->Get(S("EQ")))), "=x");
  EXPECT_EQ(snapshot->Get(S("NOEQUALS")), nullptr);
}

TEST_F(EnvironmentTest, TempDirectoryFollowsTMPDIR) {
  const char *saved = getenv("TMPDIR");
  const std::string previous = saved ? saved : "";
  unsetenv("TMPDIR");
  EXPECT_EQ(Text(env->TempDirectory()), "/tmp");
  setenv("TMPDIR", "/var/tmp/elsewhere", 1);
  EXPECT_EQ(Text(env->TempDirectory()), "/var/tmp/elsewhere");
  if (saved) {
    setenv("TMPDIR", previous.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
}

TEST_F(EnvironmentTest, ArgumentsAndExecutable) {
  data::IQKList *arguments = env->ProcessArguments();
  ASSERT_NE(arguments, nullptr);
  EXPECT_EQ(arguments, env->ProcessArguments());
  ASSERT_GE(arguments->Count(), 1);
  const std::string first = Text(static_cast<IQKString *>(arguments->Get(0)));
  EXPECT_NE(first.find("foundation_system_tests"), std::string::npos) << first;

  char expected[PATH_MAX] = {};
  ASSERT_GT(readlink("/proc/self/exe", expected, sizeof expected - 1), 0);
  EXPECT_EQ(Text(env->MainExecutable()), expected);
}

TEST_F(EnvironmentTest, WorkingDirectory) {
  const std::string before = Text(env->WorkingDirectory());
  char actual[PATH_MAX] = {};
  ASSERT_NE(getcwd(actual, sizeof actual), nullptr);
  EXPECT_EQ(before, actual);
  env->SetWorkingDirectory(S("/"));
  EXPECT_EQ(Text(env->WorkingDirectory()), "/");
  env->SetWorkingDirectory(S(before));
  EXPECT_EQ(Text(env->WorkingDirectory()), before);
  EXPECT_THROW(env->SetWorkingDirectory(S("/no/such/directory/here")), system::QKSysError);
  EXPECT_THROW(env->SetWorkingDirectory(nullptr), base::QKNullPtr);
}

TEST_F(EnvironmentTest, UserAndHomeFromThePasswordEntry) {
  const passwd *entry = getpwuid(getuid());
  if (entry && entry->pw_name && *entry->pw_name) {
    EXPECT_EQ(Text(env->UserName()), entry->pw_name);
  }
  const std::string home = entry && entry->pw_dir && *entry->pw_dir ? entry->pw_dir : "/var/empty";
  EXPECT_EQ(Text(env->UserHome()), home);
  const std::string base = home == "/" ? "" : home;
  EXPECT_EQ(Text(env->GetAppDataDirectory(nullptr)), base + "/Library/Application Support");
  EXPECT_EQ(Text(env->GetAppDataDirectory(S("Kestro"))),
            base + "/Library/Application Support/Kestro");
  EXPECT_EQ(Text(env->GetCachesDirectory(S("Kestro"))), base + "/Library/Caches/Kestro");
}

// Redirection changes the process's own streams: each case runs in a
// forked child (the fast style keeps the parent's temporary directory).
TEST_F(EnvironmentTest, RedirectionReopensTheStandardStreams) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const testsupport::TempDir temp("qkenv");
  const std::string file = temp / "out";
  const std::string missing = temp / "missing";
  EXPECT_EXIT(
      {
        base::IQKAutoReleasePool::Create();
        IQKEnvironment::Instance()->RedirectStdOutput(S(file), S("w"));
        std::printf("redirected\n");
        std::fflush(stdout);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadFile(file), "redirected\n");
  EXPECT_EXIT(
      {
        base::IQKAutoReleasePool::Create();
        try {
          IQKEnvironment::Instance()->RedirectStdInput(S(missing), S("r"));
        } catch (base::IQKException &e) {
          std::fprintf(stderr, "%s\n", Text(e.What()).c_str());
          std::_Exit(3);
        }
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(3),
      ::testing::HasSubstr("freopen('" + missing +
                           "', 'r', stdin) failed <2: No such file or directory>"));
  EXPECT_THROW(env->RedirectStdError(nullptr, S("w")), base::QKNullPtr);
  EXPECT_THROW(env->RedirectStdError(S(file), nullptr), base::QKNullPtr);
}

}  // namespace
}  // namespace threadtest
}  // namespace qkfoundation
