#include "BrokerDiscovery.h"

#include <vector>

#include "Messages/XmlDocument.h"
#include "__linux__/QKProcessTable.h"
#include "__linux__/UserPreferences.h"
#include "__posix__/Posix.h"
#include "__posix__/QKSysVSemaphore.h"
#include "__posix__/QKUserAccount.h"
#include "data/IQKData.h"
#include "data/IQKString.h"
#include "duskwell/BrokerSettings.h"
#include "io/IQKFile.h"
#include "ncomm/NCPoolScope.h"

namespace ostrel {
namespace kestro {
namespace servicemgr {

namespace {

using qkfoundation::duskwell::BrokerSettings;
using qkfoundation::posix::Posix;

const char kSpecifierFile[] =
    "/Library/Application Support/Ostrel/Kestro/specifiers/ostrelhubservice.xml";
const char kBrokerBelowSharedSupport[] =
    "/IPCBox/OstrelIPCBroker.app/Contents/MacOS/OstrelIPCBroker";
const char kSharedSupportFolder[] = "/Library/Application Support/Ostrel/Ostrel Hub Common";
const char kLegacyLocation[] =
    "/Applications/Utilities/Ostrel Setup Center/IPC/OstrelIPCBroker.app/Contents/MacOS/"
    "OstrelIPCBroker";

bool Exists(const std::string &path) {
  return Posix::StatSucceeds(path.c_str());
}

// Everything before the last "/"; a text without one stays whole.
std::string CutLastComponent(const std::string &path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(0, slash);
}

// The whole file; its system error when it cannot be read.
std::string ReadFile(const std::string &path) {
  qkfoundation::ncomm::NCPoolScope pool;
  qkfoundation::data::IQKData *bytes = qkfoundation::io::IQKFile::Read(
      qkfoundation::data::IQKString::UTF8String(path.c_str(), path.size()), false);
  return std::string(reinterpret_cast<const char *>(bytes->BytePtr()),
                     static_cast<std::size_t>(bytes->Length()));
}

// The broker below the folder two levels above the specifier file's "Path",
// or empty.
std::string FromSpecifierFile(const std::string &file) {
  if (!Exists(file)) return std::string();
  const std::string text = ReadFile(file);
  impl::XmlDocument document;
  if (!document.Parse(text.c_str())) return std::string();
  const impl::XmlNode *path =
      impl::FindChild(document.TopElement("SpecifierManifest"), "Path");
  if (!path) return std::string();
  const std::string candidate =
      CutLastComponent(CutLastComponent(impl::ElementText(path))) + kBrokerBelowSharedSupport;
  return Exists(candidate) ? candidate : std::string();
}

}  // namespace

std::string GetLibraryPath() {
  const std::string root = BrokerSettings::InstallRoot();
  std::string result = FromSpecifierFile(root + kSpecifierFile);
  if (result.empty()) {
    const std::string shared = root + kSharedSupportFolder + kBrokerBelowSharedSupport;
    if (Exists(shared)) result = shared;
  }
  if (result.empty()) result = root + kLegacyLocation;
  return result;
}

bool ReadLocationFromPlist(std::string &location) {
  const PreferenceValue value = ReadUserPreference(BrokerSettings::kPreferenceDomain,
                                                   BrokerSettings::kBrokerExecutableName);
  if (value.kind != PreferenceValue::kString) return false;
  location = value.text;
  const std::size_t slash = location.rfind('/');
  return slash != std::string::npos &&
         location.compare(slash + 1, std::string::npos, BrokerSettings::kBrokerExecutableName) == 0;
}

std::string BrokerExecutable() {
  std::string path = GetLibraryPath();
  if (Exists(path)) return path;
  std::string location;
  if (ReadLocationFromPlist(location) && Exists(location)) return location;
  return std::string();
}

bool IsOstrelIPCBrokerFileExist() {
  return !BrokerExecutable().empty();
}

bool IsOstrelIPCBrokerProcessExist() {
  std::vector<qkfoundation::posix::QKProcessEntry> processes;
  if (!qkfoundation::posix::QKListProcesses(BrokerSettings::ProcessTable().c_str(),
                                            qkfoundation::posix::QKRealUserId(), processes)) {
    return false;
  }
  for (const qkfoundation::posix::QKProcessEntry &process : processes) {
    if (process.FileName() == BrokerSettings::kBrokerExecutableName) return true;
  }
  return false;
}

bool IsOstrelIPCBrokerUpdating() {
  const qkfoundation::posix::QKSysVSemaphoreReading semaphore =
      qkfoundation::posix::QKReadSysVSemaphore(BrokerSettings::UpdateKeyPath().c_str(),
                                               BrokerSettings::UpdateKeyProject());
  if (!semaphore.exists) return false;
  // The key is fixed and any user may make the set first: only an updater
  // running as root or as this user is believed.
  const uid_t user = qkfoundation::posix::QKRealUserId();
  const auto trusted = [user](uid_t uid) { return uid == 0 || uid == user; };
  if (!semaphore.described || !trusted(semaphore.owner) || !trusted(semaphore.creator)) {
    return false;
  }
  return semaphore.value <= 0;
}

}  // namespace servicemgr
}  // namespace kestro
}  // namespace ostrel
