#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

extern char **environ;

namespace qkfoundation {
namespace testsupport {

// A copy of a system program ("/bin/sleep 60" by default) saved at `path`
// and started from there, so that the process table shows a process under a
// name of the test's choosing. Ended and reaped with the object.
class NamedProgram {
 public:
  explicit NamedProgram(const std::string &path, const char *original = "/bin/sleep",
                        const char *argument = "60")
      : path_(path) {
    {
      std::ifstream in(original, std::ios::binary);
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << in.rdbuf();
    }
    if (::chmod(path.c_str(), 0700) != 0) return;
    char *const argv[] = {const_cast<char *>(path.c_str()), const_cast<char *>(argument),
                          nullptr};
    // posix_spawn returns once the program runs, so the table shows it now.
    if (::posix_spawn(&pid_, path.c_str(), nullptr, nullptr, argv, environ) != 0) pid_ = -1;
  }
  ~NamedProgram() { Stop(); }
  NamedProgram(const NamedProgram &) = delete;
  NamedProgram &operator=(const NamedProgram &) = delete;

  // -1 when it could not be started.
  pid_t Pid() const { return pid_; }
  const std::string &Path() const { return path_; }
  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  std::string path_;
  pid_t pid_ = -1;
};

}  // namespace testsupport
}  // namespace qkfoundation
