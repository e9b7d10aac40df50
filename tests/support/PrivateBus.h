#pragma once

// A bus of the test's own for the end-to-end tests: a private folder with
// the user's preference naming the broker program, the broker's application
// table and log, and a broker identifier unique to the run. Hosts started
// through it find all of that (the preference through XDG_CONFIG_HOME, the
// identifier and install root on their command line, set from inside the
// host); the broker their library launches finds its settings in the
// environment it inherits.
//
// The test process becomes a child subreaper, so the brokers that the
// hosts' libraries launch detached become its children: the bus can find
// them, kill them, and ends and reaps every one that is left.

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Eventually.h"
#include "HostProcess.h"
#include "TempDir.h"

namespace qkfoundation {
namespace testsupport {

class PrivateBus {
 public:
  using Clock = std::chrono::steady_clock;
  // Specifier and executable of each application the broker knows.
  using Apps = std::vector<std::pair<std::string, std::string>>;
  // The specifier of the hosts' own program in the broker's table.
  static constexpr const char *kHostSpecifier = "com.example.e2e.Host";

  // The hosts run a copy of `hostProgram` in the bus's folder, so that the
  // broker's answers about running hosts name this bus's hosts only. The
  // broker's table holds that copy under kHostSpecifier, then `apps`.
  PrivateBus(const std::string &hostProgram, const std::string &brokerProgram,
             const Apps &apps = Apps())
      : dir_("e2e"), hostProgram_(dir_ / "e2e_host"), brokerProgram_(Resolved(brokerProgram)) {
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    {
      std::ifstream in(hostProgram, std::ios::binary);
      std::ofstream out(hostProgram_, std::ios::binary | std::ios::trunc);
      out << in.rdbuf();
    }
    ::chmod(hostProgram_.c_str(), 0700);
    std::ostringstream id;
    id << "com.ostrel.kestro.test.e2e." << ::getpid() << "."
       << Clock::now().time_since_epoch().count();
    brokerId_ = id.str();
    ::mkdir((dir_ / "config").c_str(), 0700);
    ::mkdir((dir_ / "root").c_str(), 0700);
    std::ofstream(dir_ / "config/com.ostrel.kestro.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
        << "<key>OstrelIPCBroker</key><string>" << brokerProgram_ << "</string></dict></plist>\n";
    std::ofstream table(dir_ / "apps.xml");
    table << "<apps>\n";
    table << "  <app><specifier>" << kHostSpecifier << "</specifier><path>" << hostProgram_
          << "</path></app>\n";
    for (const auto &app : apps) {
      table << "  <app><specifier>" << app.first << "</specifier><path>" << app.second
            << "</path></app>\n";
    }
    table << "</apps>\n";
  }
  ~PrivateBus() {
    // Hosts are ended first (they would launch a broker again), then
    // every broker leaves through SIGTERM, which removes its pipe, or is
    // killed.
    std::vector<pid_t> left = Children();
    for (pid_t pid : left) ::kill(pid, SIGTERM);
    Eventually(
        [&] {
          ReapEnded(left);
          return left.empty();
        },
        std::chrono::seconds(20));
    for (pid_t pid : left) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    ::unlink(ControlPath().c_str());  // a killed broker leaves its pipe
  }
  PrivateBus(const PrivateBus &) = delete;
  PrivateBus &operator=(const PrivateBus &) = delete;

  // A host of `appId` on this bus; it reports "ready ..." once on the bus.
  std::unique_ptr<HostProcess> StartHost(const std::string &appId) {
    auto host = std::make_unique<HostProcess>(
        hostProgram_,
        std::vector<std::string>{"--broker-id", brokerId_, "--install-root", InstallRoot(),
                                 "--app-id", appId},
        Environment());
    hosts_.insert(host->Pid());
    return host;
  }

  // What a host's environment holds ("NAME=value"): the configuration
  // folder with the preference, and the settings of the broker its library
  // launches.
  std::vector<std::string> Environment() const {
    return {
        "XDG_CONFIG_HOME=" + (dir_ / "config"),
        "KESTRO_BROKER_CONTROL_ID=" + brokerId_ + ".ctrl",
        "KESTRO_BROKER_APPS=" + (dir_ / "apps.xml"),
        "KESTRO_BROKER_LOG=" + (dir_ / "broker.log"),
        // Should the test die, its broker leaves on its own.
        "KESTRO_BROKER_IDLE=120",
    };
  }
  // The install root a host is given: an empty folder of the bus.
  std::string InstallRoot() const { return dir_ / "root"; }

  const std::string &BrokerId() const { return brokerId_; }
  const std::string &HostProgram() const { return hostProgram_; }
  const TempDir &Dir() const { return dir_; }
  std::string ControlPath() const { return "/tmp/" + brokerId_ + ".ctrl-" + UserName(); }
  std::string BrokerLog() const {
    std::ifstream in(dir_ / "broker.log");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // The running brokers of this bus (children of the test that run the
  // broker program); reaps those that have ended.
  std::vector<pid_t> Brokers() {
    std::vector<pid_t> children = Children();
    ReapEnded(children);
    std::vector<pid_t> brokers;
    for (pid_t pid : children) {
      if (Resolved("/proc/" + std::to_string(pid) + "/exe") == brokerProgram_) {
        brokers.push_back(pid);
      }
    }
    return brokers;
  }
  // A running broker other than `other`, within `limit`; -1 when none came.
  pid_t WaitForBroker(pid_t other, std::chrono::seconds limit = std::chrono::seconds(120)) {
    pid_t found = -1;
    Eventually(
        [&] {
          for (pid_t pid : Brokers()) {
            if (pid != other) {
              found = pid;
              return true;
            }
          }
          return false;
        },
        limit);
    return found;
  }
  void KillBroker(pid_t pid) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }

 private:
  // The name the library puts into its pipe names: the real user's.
  static std::string UserName() {
    const passwd *entry = ::getpwuid(::getuid());
    return entry ? entry->pw_name : "";
  }
  static std::string Resolved(const std::string &path) {
    char buffer[4096];
    return ::realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
  }

  // A small file of /proc; empty when the process went away meanwhile
  // (streams would throw on that read error).
  static std::string ReadProcFile(const std::string &path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::string();
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
  }

  // The test's children that are not hosts: the brokers and whatever they
  // left to the subreaper.
  std::vector<pid_t> Children() const {
    std::vector<pid_t> children;
    DIR *proc = ::opendir("/proc");
    if (!proc) return children;
    const pid_t self = ::getpid();
    while (const dirent *entry = ::readdir(proc)) {
      const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
      if (pid <= 0 || hosts_.count(pid)) continue;
      const std::string text = ReadProcFile("/proc/" + std::to_string(pid) + "/stat");
      const std::size_t close = text.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream fields(text.substr(close + 1));
      char state = 0;
      pid_t parent = 0;
      fields >> state >> parent;
      if (parent == self) children.push_back(pid);
    }
    ::closedir(proc);
    return children;
  }
  // Reaps the ended ones of `pids` and leaves the running ones.
  static void ReapEnded(std::vector<pid_t> &pids) {
    std::vector<pid_t> running;
    for (pid_t pid : pids) {
      if (::waitpid(pid, nullptr, WNOHANG) == 0) running.push_back(pid);
    }
    pids.swap(running);
  }

  TempDir dir_;
  std::string hostProgram_;
  std::string brokerProgram_;
  std::string brokerId_;
  std::set<pid_t> hosts_;
};

}  // namespace testsupport
}  // namespace qkfoundation
