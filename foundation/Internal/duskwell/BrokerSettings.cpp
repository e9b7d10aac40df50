#include "duskwell/BrokerSettings.h"

#include <mutex>

namespace qkfoundation {
namespace duskwell {
namespace {

struct Locations {
  std::string installRoot;
  std::string updateKeyPath = BrokerSettings::kUpdateKeyPath;
  int updateKeyProject = BrokerSettings::kUpdateKeyProject;
  std::string processTable = "/proc";
};

std::mutex &Lock() {
  static std::mutex *lock = new std::mutex;  // outlives every static destructor
  return *lock;
}

Locations &Current() {
  static Locations *locations = new Locations;
  return *locations;
}

}  // namespace

std::string BrokerSettings::InstallRoot() {
  std::lock_guard<std::mutex> guard(Lock());
  return Current().installRoot;
}

void BrokerSettings::SetInstallRoot(const std::string &root) {
  std::lock_guard<std::mutex> guard(Lock());
  Current().installRoot = root;
}

std::string BrokerSettings::UpdateKeyPath() {
  std::lock_guard<std::mutex> guard(Lock());
  return Current().updateKeyPath;
}

int BrokerSettings::UpdateKeyProject() {
  std::lock_guard<std::mutex> guard(Lock());
  return Current().updateKeyProject;
}

void BrokerSettings::SetUpdateKey(const std::string &path, int project) {
  std::lock_guard<std::mutex> guard(Lock());
  Current().updateKeyPath = path;
  Current().updateKeyProject = project;
}

std::string BrokerSettings::ProcessTable() {
  std::lock_guard<std::mutex> guard(Lock());
  return Current().processTable;
}

void BrokerSettings::SetProcessTable(const std::string &root) {
  std::lock_guard<std::mutex> guard(Lock());
  Current().processTable = root;
}

void BrokerSettings::Reset() {
  std::lock_guard<std::mutex> guard(Lock());
  Current() = Locations();
}

}  // namespace duskwell
}  // namespace qkfoundation
