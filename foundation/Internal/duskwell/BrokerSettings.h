#pragma once

#include <string>

namespace qkfoundation {
namespace duskwell {

// The broker's fixed names beside its endpoint identifiers, and where the
// library looks for the broker's installation, its process and its update
// semaphore.
// The locations can be moved only from inside the process (tests point them
// at files of their own); nothing a host or another user controls reaches
// them.
class BrokerSettings {
 public:
  // The dispatcher's event channel, named with every registration and send.
  static constexpr const char *kEventChannel = "com.ostrel.kestro.events";
  // The preference domain in which a user may name the broker's executable.
  static constexpr const char *kPreferenceDomain = "com.ostrel.kestro";
  // The broker's executable name: the preference key, the file name that a
  // preferred path must end in, and what marks a running broker process.
  static constexpr const char *kBrokerExecutableName = "OstrelIPCBroker";
  // The broker's bundle identifier where processes carry one; on this
  // platform a running broker is known by its executable's file name.
  static constexpr const char *kBrokerBundleIdentifier = "com.ostrel.OstrelIPCBroker";
  // The key of the update semaphore is ftok(kUpdateKeyPath, kUpdateKeyProject).
  static constexpr const char *kUpdateKeyPath = "/tmp";
  static constexpr int kUpdateKeyProject = 67445457;

  // The folder below which the fixed install locations are taken: empty
  // (the root itself) unless set.
  static std::string InstallRoot();
  static void SetInstallRoot(const std::string &root);
  // The update semaphore's key path and project: the defaults above unless
  // set.
  static std::string UpdateKeyPath();
  static int UpdateKeyProject();
  static void SetUpdateKey(const std::string &path, int project);
  // The process table in which a running broker is looked for: "/proc"
  // unless set.
  static std::string ProcessTable();
  static void SetProcessTable(const std::string &root);
  // Every location back to its default.
  static void Reset();
};

}  // namespace duskwell
}  // namespace qkfoundation
