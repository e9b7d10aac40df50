#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace qkfoundation {
namespace testsupport {

// A program that a test talks to in lines: commands go to its standard
// input, its reports come from its standard output (its standard error is
// the test's). Ended and reaped with the object: its input is closed so
// that it can leave on its own, and it is killed when it has not within
// the limit.
class HostProcess {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kDefaultLimit{120};

  // Starts `program` with `arguments` (the program name left out) in the
  // test's environment plus `environment` ("NAME=value" entries, which
  // replace the test's own of the same name).
  HostProcess(const std::string &program, const std::vector<std::string> &arguments,
              const std::vector<std::string> &environment) {
    // A host that is gone must not end the test with SIGPIPE.
    ::signal(SIGPIPE, SIG_IGN);
    int input[2];
    int output[2];
    if (::pipe2(input, O_CLOEXEC) != 0) return;
    if (::pipe2(output, O_CLOEXEC) != 0) {
      ::close(input[0]);
      ::close(input[1]);
      return;
    }
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    ::posix_spawn_file_actions_adddup2(&actions, output[1], 1);

    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> envp = environment;
    for (char **entry = environ; *entry; ++entry) {
      const std::string variable = *entry;
      const std::string name = variable.substr(0, variable.find('=') + 1);
      bool replaced = false;
      for (const std::string &own : environment) replaced |= own.compare(0, name.size(), name) == 0;
      if (!replaced) envp.push_back(variable);
    }
    std::vector<char *> argvp = Pointers(argv);
    std::vector<char *> envpp = Pointers(envp);
    if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argvp.data(), envpp.data()) != 0) {
      pid_ = -1;
    }
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    input_ = input[1];
    output_ = output[0];
  }
  ~HostProcess() {
    CloseInput();
    if (pid_ > 0 && !WaitForExit(std::chrono::seconds(30))) {
      ::kill(pid_, SIGKILL);
      Reap(0);
    }
    if (output_ >= 0) ::close(output_);
  }
  HostProcess(const HostProcess &) = delete;
  HostProcess &operator=(const HostProcess &) = delete;

  pid_t Pid() const { return pid_; }
  bool Started() const { return pid_ > 0; }

  // Writes one command line; false when the host no longer reads.
  bool Command(const std::string &line) {
    const std::string text = line + "\n";
    std::size_t done = 0;
    while (input_ >= 0 && done < text.size()) {
      const ssize_t n = ::write(input_, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return input_ >= 0;
  }

  // The first line not yet taken that begins with `prefix`, read within
  // `limit`; the lines before it stay for later calls. False (and `line`
  // empty) when none came.
  bool Expect(const std::string &prefix, std::string &line,
              std::chrono::milliseconds limit = kDefaultLimit) {
    const Clock::time_point deadline = Clock::now() + limit;
    for (std::size_t seen = 0;;) {
      for (; seen < lines_.size(); ++seen) {
        if (lines_[seen].compare(0, prefix.size(), prefix) == 0) {
          line = lines_[seen];
          lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(seen));
          return true;
        }
      }
      if (!ReadSome(deadline)) {
        line.clear();
        return false;
      }
    }
  }
  // Expect with the rest of the line after the prefix.
  bool ExpectRest(const std::string &prefix, std::string &rest,
                  std::chrono::milliseconds limit = kDefaultLimit) {
    std::string line;
    if (!Expect(prefix, line, limit)) return false;
    rest = line.substr(prefix.size());
    return true;
  }

  // Every line read so far, for failure messages.
  std::string Transcript() const { return transcript_; }

  // Closes the host's input: it releases the dispatcher and leaves.
  void CloseInput() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
  }
  // Waits for the host to end within `limit`; its exit status (128 + the
  // signal for a killed one) goes to ExitStatus().
  bool WaitForExit(std::chrono::milliseconds limit) {
    const Clock::time_point deadline = Clock::now() + limit;
    while (pid_ > 0) {
      if (Reap(WNOHANG)) return true;
      if (Clock::now() > deadline) return false;
      // Draining its output keeps a talkative host from blocking on a full
      // pipe; the short poll is the pause between looks.
      const Clock::time_point pause = Clock::now() + std::chrono::milliseconds(10);
      if (!ReadSome(pause)) std::this_thread::sleep_until(pause);
    }
    return true;
  }
  int ExitStatus() const { return status_; }

 private:
  static std::vector<char *> Pointers(std::vector<std::string> &texts) {
    std::vector<char *> pointers;
    for (std::string &text : texts) pointers.push_back(&text[0]);
    pointers.push_back(nullptr);
    return pointers;
  }

  bool Reap(int options) {
    int status = 0;
    pid_t done;
    do {
      done = ::waitpid(pid_, &status, options);
    } while (done < 0 && errno == EINTR);
    if (done != pid_) return false;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    pid_ = -1;
    return true;
  }

  // Reads what the host wrote before `deadline` into whole lines; false
  // when nothing came (the deadline passed or the output ended).
  bool ReadSome(Clock::time_point deadline) {
    if (output_ < 0) return false;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd ready{output_, POLLIN, 0};
    const int n = ::poll(&ready, 1, left > 0 ? static_cast<int>(left) : 0);
    if (n <= 0) return false;
    char buffer[65536];
    const ssize_t got = ::read(output_, buffer, sizeof buffer);
    if (got <= 0) {
      if (got < 0 && errno == EINTR) return true;
      ::close(output_);
      output_ = -1;
      return false;
    }
    partial_.append(buffer, static_cast<std::size_t>(got));
    for (std::size_t end; (end = partial_.find('\n')) != std::string::npos;) {
      lines_.push_back(partial_.substr(0, end));
      transcript_ += partial_.substr(0, end + 1);
      partial_.erase(0, end + 1);
    }
    return true;
  }

  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  int status_ = -1;
  std::string partial_;
  std::deque<std::string> lines_;
  std::string transcript_;
};

}  // namespace testsupport
}  // namespace qkfoundation
