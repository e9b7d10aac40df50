#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <string>

#include "IoTestSupport.h"
#include "base/IQKException.h"
#include "ncomm/NCPoolScope.h"

namespace nettest {

using iotest::IoTest;
using iotest::MessageOf;

// Socket time-outs read back rounded to the kernel's clock ticks.
constexpr double kTickSlack = 0.02;

// The number of descriptors this process has open.
inline int OpenDescriptorCount() {
  int count = 0;
  if (DIR *dir = ::opendir("/proc/self/fd")) {
    while (dirent *entry = ::readdir(dir)) {
      if (entry->d_name[0] != '.') ++count;
    }
    ::closedir(dir);
  }
  return count - 1;  // the directory stream's own descriptor
}

// Counts the deliveries of one signal while in scope; installed without
// SA_RESTART, so that blocked calls see EINTR.
class SignalCounter {
 public:
  explicit SignalCounter(int signal) : signal_(signal) {
    Count().store(0);
    struct sigaction action = {};
    action.sa_handler = [](int) { Count().fetch_add(1); };
    sigemptyset(&action.sa_mask);
    ::sigaction(signal_, &action, &previous_);
  }
  ~SignalCounter() { ::sigaction(signal_, &previous_, nullptr); }
  SignalCounter(const SignalCounter &) = delete;
  SignalCounter &operator=(const SignalCounter &) = delete;

  int Deliveries() const { return Count().load(); }

 private:
  static std::atomic<int> &Count() {
    static std::atomic<int> count{0};
    return count;
  }
  int signal_;
  struct sigaction previous_;
};

// Whether `future` is ready within a bound generous enough for any loaded
// machine: a check that something ended, not how fast.
template <class T>
bool Ends(std::future<T> &future) {
  return future.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
}

// The local socket address of `path`, made without the library.
inline sockaddr_un LocalAddress(const std::string &path) {
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  return address;
}

// A local socket at `path` made with the system calls alone: bound, and
// listening with `backlog` unless that is below 0. Closed with the object;
// the socket file stays.
class RawLocalSocket {
 public:
  RawLocalSocket(const std::string &path, int backlog) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address = LocalAddress(path);
    bound_ = ::bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
             (backlog < 0 || ::listen(fd_, backlog) == 0);
  }
  ~RawLocalSocket() { Close(); }
  RawLocalSocket(const RawLocalSocket &) = delete;
  RawLocalSocket &operator=(const RawLocalSocket &) = delete;

  bool Ok() const { return fd_ >= 0 && bound_; }
  int Fd() const { return fd_; }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
  bool bound_ = false;
};

}  // namespace nettest

namespace nettest {

// Runs `action` on a new thread inside an autorelease pool of its own;
// the future holds its result or exception.
template <class F>
auto OnThread(F action) -> std::future<decltype(action())> {
  return std::async(std::launch::async, [action]() mutable {
    qkfoundation::ncomm::NCPoolScope pool;
    return action();
  });
}

// Runs a call that blocks until another thread closes its channel. The
// future is true when the call ended as a closed channel should: by an
// exception of the foundation's family, or by `call` itself returning true
// (a read that saw the end of the stream).
template <class F>
std::future<bool> BlockedCall(F call) {
  return OnThread([call]() mutable {
    try {
      return call();
    } catch (qkfoundation::base::IQKException &) {
      return true;
    }
  });
}

}  // namespace nettest
