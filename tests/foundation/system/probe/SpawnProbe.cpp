// The program that the process tests start. Modes:
//   exit N          exits with N
//   kill            kills itself with SIGKILL
//   args FILE A...  writes its arguments, one a line, to FILE
//   mask FILE       writes "blocked" or "none" to FILE: whether any signal
//                   is blocked
//   linger DIR      writes DIR/report (its pid, its parent and every open
//                   descriptor above 2), then waits for DIR/stop (at most a
//                   minute, and no longer than DIR exists) and writes DIR/done
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool WriteFile(const std::string &path, const std::string &text) {
  const std::string partial = path + ".partial";
  FILE *file = std::fopen(partial.c_str(), "w");
  if (!file) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  if (std::fclose(file) != 0 || !written) return false;
  return std::rename(partial.c_str(), path.c_str()) == 0;  // readers see all or nothing
}

// Taken before this program opens anything itself.
std::string OpenDescriptorsAbove2() {
  rlimit limit = {};
  int top = 1024;
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      limit.rlim_cur < 65536) {
    top = static_cast<int>(limit.rlim_cur);
  }
  std::string list;
  for (int fd = 3; fd < top; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) list += (list.empty() ? "" : ",") + std::to_string(fd);
  }
  return list;
}

int Linger(const std::string &directory) {
  const std::string descriptors = OpenDescriptorsAbove2();
  const std::string report = "pid=" + std::to_string(getpid()) +
                             "\nppid=" + std::to_string(getppid()) + "\nfds=" + descriptors + "\n";
  if (!WriteFile(directory + "/report", report)) return 2;
  const std::string stop = directory + "/stop";
  // A test that gave up removes the directory: nobody waits for us then.
  for (int i = 0; i < 6000 && access(stop.c_str(), F_OK) != 0; ++i) {
    if (access(directory.c_str(), F_OK) != 0) return 3;
    usleep(10000);
  }
  return WriteFile(directory + "/done", "done\n") ? 0 : 2;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc >= 3 && std::strcmp(argv[1], "exit") == 0) return std::atoi(argv[2]);
  if (argc >= 2 && std::strcmp(argv[1], "kill") == 0) {
    raise(SIGKILL);
    return 1;
  }
  if (argc >= 3 && std::strcmp(argv[1], "args") == 0) {
    std::string text;
    for (int i = 0; i < argc; ++i) text += std::string(argv[i]) + "\n";
    return WriteFile(argv[2], text) ? 0 : 2;
  }
  if (argc >= 3 && std::strcmp(argv[1], "mask") == 0) {
    sigset_t mask;
    sigemptyset(&mask);
    if (sigprocmask(SIG_BLOCK, nullptr, &mask) != 0) return 2;
    bool blocked = false;
    for (int signal = 1; signal < NSIG; ++signal) {
      blocked = blocked || sigismember(&mask, signal) == 1;
    }
    return WriteFile(argv[2], blocked ? "blocked" : "none") ? 0 : 2;
  }
  if (argc >= 3 && std::strcmp(argv[1], "linger") == 0) return Linger(argv[2]);
  return 64;
}
