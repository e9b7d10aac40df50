// Broker discovery: the location search through the specifier file, the
// shared-support folder and the legacy location; the preference; the running
// broker; the update semaphore. Every case works on a private install root,
// configuration folder and semaphore key (DispatcherTestSupport.h).
#include <climits>
#include <cstring>

#include "BrokerDiscovery.h"
#include "DispatcherTestSupport.h"
#include "ForkedChild.h"
#include "NamedProgram.h"
#include "__linux__/UserPreferences.h"
#include "base/IQKException.h"
#include "data/IQKString.h"
#include "system/IQKEnvironment.h"

namespace dispatchertest {
namespace {

using ostrel::kestro::servicemgr::GetLibraryPath;
using ostrel::kestro::servicemgr::IsOstrelIPCBrokerFileExist;
using ostrel::kestro::servicemgr::IsOstrelIPCBrokerProcessExist;
using ostrel::kestro::servicemgr::IsOstrelIPCBrokerUpdating;
using ostrel::kestro::servicemgr::PreferenceFile;
using ostrel::kestro::servicemgr::ReadLocationFromPlist;
using qkfoundation::testsupport::ForkedChild;

using DiscoveryTest = InstallTest;

TEST_F(DiscoveryTest, PathOfTheSpecifierFileIsCutTwiceAtItsLastSlash) {
  // `path` is the "Path" text below the test's folder; `folder` is where the
  // broker must stand for the specifier file to lead to it.
  struct Case {
    const char *path;
    const char *folder;
  };
  const Case cases[] = {
      {"/one/two/three/four", "/one/two"},
      {"/one/two/three/four/", "/one/two/three"},  // the first cut only takes the "/"
      {"/one/two", ""},                            // the test's folder itself
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    const std::string base = dir_ / "install";
    WriteSpecifierPath(base + c.path);
    MakeExecutable(SharedSupportBroker());
    const std::string expected = base + c.folder + kBrokerBelowFolder;
    EXPECT_EQ(GetLibraryPath(), SharedSupportBroker()) << "before the broker is there";
    MakeExecutable(expected);
    EXPECT_EQ(GetLibraryPath(), expected);
    EXPECT_TRUE(IsOstrelIPCBrokerFileExist());
    ::unlink(expected.c_str());
  }
}

TEST_F(DiscoveryTest, PathWithoutSlashIsTakenWholeRelativeToTheWorkingFolder) {
  char saved[PATH_MAX];
  ASSERT_NE(::getcwd(saved, sizeof saved), nullptr);
  ASSERT_EQ(::chdir(dir_.Path().c_str()), 0);
  WriteSpecifierPath("plain");
  MakeExecutable(dir_ / (std::string("plain") + kBrokerBelowFolder));
  const std::string found = GetLibraryPath();
  ASSERT_EQ(::chdir(saved), 0);
  EXPECT_EQ(found, std::string("plain") + kBrokerBelowFolder);
}

TEST_F(DiscoveryTest, SpecifierFilesThatLeadNowhereFallThroughToTheSharedSupportFolder) {
  const char *const files[] = {
      "<Other><Path>/x/y/z</Path></Other>",
      "<SpecifierManifest><Name>/x/y/z</Name></SpecifierManifest>",
      "<SpecifierManifest><path>/x/y/z</path></SpecifierManifest>",  // names are exact
      "<SpecifierManifest><Path>/x/y/z</Path>",                      // does not parse
      "<SpecifierManifest><Path>/file</Path></SpecifierManifest>",    // "/IPCBox/..." at the root
      "",
  };
  MakeExecutable(SharedSupportBroker());
  for (const char *file : files) {
    SCOPED_TRACE(file);
    WriteSpecifierFile(file);
    EXPECT_EQ(GetLibraryPath(), SharedSupportBroker());
    EXPECT_TRUE(IsOstrelIPCBrokerFileExist());
  }
}

TEST_F(DiscoveryTest, WithNothingInstalledTheLegacyLocationComesBackUntested) {
  EXPECT_EQ(GetLibraryPath(), Root() + kLegacyLocation);
  EXPECT_FALSE(IsOstrelIPCBrokerFileExist());
  // Only a test of existence: a folder at the legacy location counts.
  MakeParents(Root() + kLegacyLocation);
  ::mkdir((Root() + kLegacyLocation).c_str(), 0700);
  EXPECT_TRUE(IsOstrelIPCBrokerFileExist());
}

TEST_F(DiscoveryTest, AnUnreadableSpecifierFileIsAnErrorNotAFallThrough) {
  MakeExecutable(SharedSupportBroker());
  // A folder where the file should be cannot be read, even by root.
  MakeParents(Root() + kSpecifierFile);
  ASSERT_EQ(::mkdir((Root() + kSpecifierFile).c_str(), 0700), 0);
  EXPECT_THROW(GetLibraryPath(), qkfoundation::base::IQKException);
  EXPECT_THROW(IsOstrelIPCBrokerFileExist(), qkfoundation::base::IQKException);
  ::rmdir((Root() + kSpecifierFile).c_str());
  if (::getuid() != 0) {
    WriteSpecifierPath("/x/y/z");
    ::chmod((Root() + kSpecifierFile).c_str(), 0);
    EXPECT_THROW(GetLibraryPath(), qkfoundation::base::IQKException);
  }
}

TEST_F(DiscoveryTest, ThePreferenceNamesTheBrokerOnlyByItsFileName) {
  const std::string existing = dir_ / "elsewhere/OstrelIPCBroker";
  MakeExecutable(existing);
  struct Case {
    const char *label;
    bool file;            // a preference file at all
    std::string entries;  // its dictionary
    bool accepted;        // ReadLocationFromPlist's answer
    std::string location; // what it wrote ("-": left alone)
    bool exists;          // IsOstrelIPCBrokerFileExist
  };
  const std::string key = "<key>OstrelIPCBroker</key>";
  const Case cases[] = {
      {"no file", false, "", false, "-", false},
      {"no key", true, "<key>Other</key><string>" + existing + "</string>", false, "-", false},
      {"integer", true, key + "<integer>7</integer>", false, "-", false},
      {"no slash", true, key + "<string>OstrelIPCBroker</string>", false, "OstrelIPCBroker", false},
      {"ends in slash", true, key + "<string>" + existing + "/</string>", false, existing + "/",
       false},
      {"other name", true, key + "<string>/usr/bin/true</string>", false, "/usr/bin/true", false},
      {"missing file", true, key + "<string>/nowhere/OstrelIPCBroker</string>", true,
       "/nowhere/OstrelIPCBroker", false},
      {"existing file", true, key + "<string>" + existing + "</string>", true, existing, true},
      {"after other keys", true,
       "<key>A</key><integer>1</integer>" + key + "<string>" + existing + "</string>", true,
       existing, true},
      {"key without value", true, key, false, "-", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    ::unlink((ConfigFolder() + "/" + BrokerSettings::kPreferenceDomain + ".plist").c_str());
    if (c.file) WritePreferences(c.entries);
    std::string location = "-";
    EXPECT_EQ(ReadLocationFromPlist(location), c.accepted);
    EXPECT_EQ(location, c.location);
    EXPECT_EQ(IsOstrelIPCBrokerFileExist(), c.exists);
  }
}

TEST_F(DiscoveryTest, APreferenceFileThatCannotBeReadHoldsNoValue) {
  const std::string file = ConfigFolder() + "/" + BrokerSettings::kPreferenceDomain + ".plist";
  const char *const texts[] = {
      "<plist><dict><key>OstrelIPCBroker</key><string>/a/OstrelIPCBroker</string></dict>",
      "not xml at all",
      "<dict><key>OstrelIPCBroker</key><string>/a/OstrelIPCBroker</string></dict>",
  };
  for (const char *text : texts) {
    SCOPED_TRACE(text);
    WriteFile(file, text);
    std::string location = "-";
    EXPECT_FALSE(ReadLocationFromPlist(location));
    EXPECT_EQ(location, "-");
  }
  ::unlink(file.c_str());
  ASSERT_EQ(::mkdir(file.c_str(), 0700), 0);
  std::string location = "-";
  EXPECT_FALSE(ReadLocationFromPlist(location));
}

TEST_F(DiscoveryTest, PreferencesLiveInTheConfigurationFolderOrBelowTheHome) {
  const std::string name = std::string("/") + BrokerSettings::kPreferenceDomain + ".plist";
  EXPECT_EQ(PreferenceFile(BrokerSettings::kPreferenceDomain), ConfigFolder() + name);
  const std::string home =
      qkfoundation::system::IQKEnvironment::Instance()->UserHome()->UTF8String();
  // A relative folder would make the answer depend on the working folder.
  for (const char *configured : {"config", "", "./x"}) {
    SCOPED_TRACE(configured);
    ::setenv("XDG_CONFIG_HOME", configured, 1);
    EXPECT_EQ(PreferenceFile(BrokerSettings::kPreferenceDomain), home + "/.config" + name);
  }
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(PreferenceFile(BrokerSettings::kPreferenceDomain), home + "/.config" + name);
}

TEST_F(DiscoveryTest, UpdateIsInProgressOnlyWhileATrustedSemaphoreIsAtZeroOrBelow) {
  struct Case {
    const char *label;
    int value;  // -1: no set
    bool updating;
  };
  const Case cases[] = {
      {"absent", -1, false},
      {"zero", 0, true},
      {"one", 1, false},
      {"two", 2, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    semaphore_.Remove();
    semaphore_.UseFreeKey();
    if (c.value >= 0) {
      ASSERT_TRUE(semaphore_.Create(c.value)) << std::strerror(errno);
    }
    EXPECT_EQ(IsOstrelIPCBrokerUpdating(), c.updating);
  }
}

TEST_F(DiscoveryTest, ASemaphoreOfAnotherUserCannotStopTheLibrary) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  // Owned by another user.
  ASSERT_TRUE(semaphore_.Create(0));
  ASSERT_TRUE(IsOstrelIPCBrokerUpdating());
  ASSERT_TRUE(semaphore_.SetOwner(ForkedChild::kNobody));
  EXPECT_FALSE(IsOstrelIPCBrokerUpdating());
  semaphore_.Remove();

  // Made by another user who handed it to root: the maker still counts.
  const std::string keyPath = dir_.Path();
  ::chmod(keyPath.c_str(), 0755);
  const int project = semaphore_.UseFreeKey();
  ForkedChild other([&](int report) {
    char ok = 'n';
    if (::setuid(ForkedChild::kNobody) == 0) {
      const int id = ::semget(::ftok(keyPath.c_str(), project), 1, IPC_CREAT | IPC_EXCL | 0644);
      semid_ds description{};
      if (id != -1 && ::semctl(id, 0, SETVAL, 0) == 0 &&
          ::semctl(id, 0, IPC_STAT, &description) == 0) {
        description.sem_perm.uid = 0;
        if (::semctl(id, 0, IPC_SET, &description) == 0) ok = 'y';
      }
    }
    (void)!::write(report, &ok, 1);
  });
  ASSERT_EQ(other.Report(), 'y');
  ASSERT_TRUE(semaphore_.Adopt(project));
  EXPECT_FALSE(IsOstrelIPCBrokerUpdating());
}

TEST_F(DiscoveryTest, ABrokerProcessOfThisUserCounts) {
  EXPECT_FALSE(IsOstrelIPCBrokerProcessExist());
  ShowBrokerProcess();
  EXPECT_TRUE(IsOstrelIPCBrokerProcessExist());
  HideBrokerProcess();
  EXPECT_FALSE(IsOstrelIPCBrokerProcessExist());
}

TEST_F(DiscoveryTest, ARunningProgramNamedLikeTheBrokerCounts) {
  BrokerSettings::SetProcessTable("/proc");
  MakeParents(dir_ / "bin/OstrelIPCBroker");
  qkfoundation::testsupport::NamedProgram broker(dir_ / "bin/OstrelIPCBroker");
  ASSERT_GT(broker.Pid(), 0);
  EXPECT_TRUE(IsOstrelIPCBrokerProcessExist());
}

}  // namespace
}  // namespace dispatchertest
