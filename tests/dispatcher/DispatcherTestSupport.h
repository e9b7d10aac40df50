#pragma once

// Private installations, preferences and update semaphores for the broker
// connection's tests: everything lives in the test's own temporary folder
// and is pointed at through the in-process settings.

#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>

#include "PoolTest.h"
#include "TempDir.h"
#include "duskwell/BrokerSettings.h"

namespace dispatchertest {

using qkfoundation::duskwell::BrokerSettings;
using qkfoundation::testsupport::TempDir;

// Where the broker's executable stands below an installation's folder.
constexpr const char *kBrokerBelowFolder = "/IPCBox/OstrelIPCBroker.app/Contents/MacOS/OstrelIPCBroker";
constexpr const char *kSpecifierFile =
    "/Library/Application Support/Ostrel/Kestro/specifiers/ostrelhubservice.xml";
constexpr const char *kSharedSupportFolder = "/Library/Application Support/Ostrel/Ostrel Hub Common";
constexpr const char *kLegacyLocation =
    "/Applications/Utilities/Ostrel Setup Center/IPC/OstrelIPCBroker.app/Contents/MacOS/"
    "OstrelIPCBroker";

inline void MakeParents(const std::string &path) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    ::mkdir(path.substr(0, slash).c_str(), 0700);
  }
}

inline void WriteFile(const std::string &path, const std::string &text, mode_t mode = 0600) {
  MakeParents(path);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  ::chmod(path.c_str(), mode);
}

// An update semaphore set of the test's own, under a key made from the
// test's folder; removed with the object.
class UpdateSemaphore {
 public:
  explicit UpdateSemaphore(const std::string &keyPath) : keyPath_(keyPath) {}
  ~UpdateSemaphore() { Remove(); }
  UpdateSemaphore(const UpdateSemaphore &) = delete;
  UpdateSemaphore &operator=(const UpdateSemaphore &) = delete;

  // Makes the set with one semaphore of `value`; false when the key is taken.
  bool Create(int value) {
    for (project_ = 1; project_ < 255; ++project_) {
      const key_t key = ::ftok(keyPath_.c_str(), project_);
      if (key == -1) return false;
      id_ = ::semget(key, 1, IPC_CREAT | IPC_EXCL | 0644);
      if (id_ != -1) break;
      if (errno != EEXIST) return false;
    }
    if (id_ == -1) return false;
    BrokerSettings::SetUpdateKey(keyPath_, project_);
    return ::semctl(id_, 0, SETVAL, value) == 0;
  }
  // Points the settings at a key that has no set; the key's project number.
  int UseFreeKey() {
    for (project_ = 1; project_ < 255; ++project_) {
      const key_t key = ::ftok(keyPath_.c_str(), project_);
      if (key != -1 && ::semget(key, 0, 0) == -1) break;
    }
    BrokerSettings::SetUpdateKey(keyPath_, project_);
    return project_;
  }
  // Hands the set to another owner (the creator stays).
  bool SetOwner(uid_t uid) {
    semid_ds description{};
    if (::semctl(id_, 0, IPC_STAT, &description) != 0) return false;
    description.sem_perm.uid = uid;
    return ::semctl(id_, 0, IPC_SET, &description) == 0;
  }
  // Adopts a set that another process made under the key of `project`.
  bool Adopt(int project) {
    project_ = project;
    id_ = ::semget(::ftok(keyPath_.c_str(), project_), 0, 0);
    BrokerSettings::SetUpdateKey(keyPath_, project_);
    return id_ != -1;
  }
  void Remove() {
    if (id_ != -1) ::semctl(id_, 0, IPC_RMID);
    id_ = -1;
  }

 private:
  std::string keyPath_;
  int project_ = 0;
  int id_ = -1;
};

// A fixture with a private install root, a private configuration folder for
// the preferences and a key of its own for the update semaphore (no set
// until a test makes one). Settings and environment go back afterwards.
class InstallTest : public qkfoundation::testsupport::PoolTest {
 protected:
  void SetUp() override {
    PoolTest::SetUp();
    const char *config = std::getenv("XDG_CONFIG_HOME");
    hadConfig_ = config != nullptr;
    if (config) savedConfig_ = config;
    ::setenv("XDG_CONFIG_HOME", ConfigFolder().c_str(), 1);
    BrokerSettings::SetInstallRoot(Root());
    // No test depends on the machine's processes: a table of the test's own,
    // empty until ShowBrokerProcess.
    ::mkdir(ProcessTable().c_str(), 0700);
    BrokerSettings::SetProcessTable(ProcessTable());
    semaphore_.UseFreeKey();
  }
  void TearDown() override {
    semaphore_.Remove();
    BrokerSettings::Reset();
    if (hadConfig_) {
      ::setenv("XDG_CONFIG_HOME", savedConfig_.c_str(), 1);
    } else {
      ::unsetenv("XDG_CONFIG_HOME");
    }
    PoolTest::TearDown();
  }

  std::string Root() const { return dir_ / "root"; }
  std::string ConfigFolder() const { return dir_ / "config"; }
  std::string ProcessTable() const { return dir_ / "proc"; }

  // A process of this user running a broker, in the test's process table.
  void ShowBrokerProcess() {
    const std::string folder = ProcessTable() + "/4242";
    ::mkdir(folder.c_str(), 0700);
    std::ofstream(folder + "/status") << "Name:\tOstrelIPCBroker\nUid:\t" << ::getuid() << "\t"
                                      << ::getuid() << "\t" << ::getuid() << "\t" << ::getuid()
                                      << "\n";
    ::symlink("/opt/ostrel/OstrelIPCBroker", (folder + "/exe").c_str());
  }
  void HideBrokerProcess() {
    const std::string folder = ProcessTable() + "/4242";
    ::unlink((folder + "/exe").c_str());
    ::unlink((folder + "/status").c_str());
    ::rmdir(folder.c_str());
  }

  // An executable file at `path` (made with its folders).
  void MakeExecutable(const std::string &path) { WriteFile(path, "#!/bin/sh\n", 0700); }
  std::string SharedSupportBroker() const {
    return Root() + kSharedSupportFolder + kBrokerBelowFolder;
  }
  void WriteSpecifierFile(const std::string &text) { WriteFile(Root() + kSpecifierFile, text); }
  void WriteSpecifierPath(const std::string &path) {
    WriteSpecifierFile("<SpecifierManifest><Path>" + path + "</Path></SpecifierManifest>");
  }
  // The preference file of the broker's location, with `entries` inside
  // its dictionary.
  void WritePreferences(const std::string &entries) {
    WriteFile(ConfigFolder() + "/" + BrokerSettings::kPreferenceDomain + ".plist",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
              "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
              "<plist version=\"1.0\"><dict>" +
                  entries + "</dict></plist>\n");
  }
  void PreferBroker(const std::string &path) {
    WritePreferences("<key>OstrelIPCBroker</key><string>" + path + "</string>");
  }

  TempDir dir_{"kestro-sm"};
  UpdateSemaphore semaphore_{dir_.Path()};

 private:
  bool hadConfig_ = false;
  std::string savedConfig_;
};

}  // namespace dispatchertest
