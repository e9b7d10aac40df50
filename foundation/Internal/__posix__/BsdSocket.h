#pragma once

#include <sys/socket.h>

#include <cstddef>
#include <mutex>
#include <vector>

namespace qkfoundation {
namespace system {
class QKSysError;
}  // namespace system

namespace net {

// One socket descriptor, -1 when closed, that another thread may close while
// an operation is blocked on it. Linux's close() neither wakes a thread
// blocked in recv, send or accept on the descriptor nor keeps its number from
// being reused under that thread. So Close, while operations are in flight,
// shuts the socket down (which ends them) and leaves the real close to the
// last of them. The destructor closes a valid descriptor and ignores the
// result.
class BsdSocket {
 public:
  BsdSocket() = default;
  // Takes over `fd`.
  explicit BsdSocket(int fd) : fd_(fd) {}
  ~BsdSocket();
  BsdSocket(const BsdSocket &) = delete;
  BsdSocket &operator=(const BsdSocket &) = delete;

  // Keeps the descriptor from being closed while an operation works on it:
  // every call on the descriptor runs inside one. Fd() is -1 when the socket
  // was closed before.
  class Use {
   public:
    explicit Use(BsdSocket &socket);
    ~Use();
    Use(const Use &) = delete;
    Use &operator=(const Use &) = delete;
    int Fd() const { return fd_; }

   private:
    BsdSocket &socket_;
    int fd_;
  };

  // The descriptor, -1 once closed.
  int Get() const;
  bool IsOpen() const { return Get() >= 0; }
  // Takes over `fd`; a descriptor held before is closed as by Close.
  void Reset(int fd) noexcept;
  // Closes the descriptor (see above) and marks the socket closed; a closed
  // socket closes nothing. Never throws.
  void Close() noexcept;

  // The channel operations over the descriptor. Recv and Send move at most
  // 2^31 - 1 bytes in one call and, like Accept, go on after EINTR, which
  // Linux returns under SA_RESTART too once a time-out is set. Failures are
  // those of the Bsd wrappers; on a closed socket, those of an invalid
  // descriptor.
  std::size_t Recv(void *buffer, std::size_t count);
  std::size_t Send(const void *buffer, std::size_t count);
  int Accept(sockaddr *address, socklen_t *length);
  // The receive time-out in seconds.
  double GetTimeout();
  // Both time-outs; 0 means none. Below 0 throws QKIllegalArgument
  // "timeout < 0". Setting the time-out the socket already has makes no
  // system call (the request service sets one before every request).
  void SetTimeout(double seconds);
  int GetIntOption(int level, int option);
  void SetIntOption(int level, int option, int value);

  // Whether a failed Recv or Send ran into the time-out: EAGAIN is how
  // SO_RCVTIMEO and SO_SNDTIMEO show on a blocking socket.
  static bool IsTimeOut(const system::QKSysError &e);

 private:
  mutable std::mutex mutex_;
  int fd_ = -1;
  // Operations in flight.
  int users_ = 0;
  // Descriptors shut down by Close, closed when the last operation ends.
  std::vector<int> closing_;
  // Both time-outs as SetTimeout last set them on fd_; below 0 when not
  // known (a new descriptor, or a SetTimeout that failed half-way).
  double timeout_ = -1;
};

}  // namespace net
}  // namespace qkfoundation
