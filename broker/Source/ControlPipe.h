#pragma once

#include <string>

#include "base/QKRef.h"

namespace qkfoundation {
namespace io {
class IQKPipeServer;
}  // namespace io
}  // namespace qkfoundation

namespace ostrel {
namespace kestro {
namespace broker {

// The control pipe the library connects to, one broker per path: a socket
// that answers belongs to a running broker; a socket of ours that nobody
// listens on is stale and replaced; anything else at the path (a file, a
// folder, a symbolic link, another user's socket) is refused and left as it
// is. Every folder between /tmp and the socket must be a real folder (not a
// link) of the user or root that no one else may write to, or the pipe is
// refused before anything is made there; missing folders are not made.
// Brokers starting at the same time take turns through a lock file beside
// the path, held while they look and bind and while one closes.
class ControlPipe {
 public:
  enum class Opening { kListening, kAnswering, kRefused };

  explicit ControlPipe(const std::string &path);
  ~ControlPipe();
  ControlPipe(const ControlPipe &) = delete;
  ControlPipe &operator=(const ControlPipe &) = delete;

  // Listens at the path (mode 0600), or tells why not in `message`.
  Opening Open(std::string &message);
  // The listening server, borrowed; null unless Open listened.
  qkfoundation::io::IQKPipeServer *Server() const { return server_.Get(); }
  // Stops listening and removes the socket file; once closed, does nothing.
  void Close();

 private:
  // Whether a process listens on the socket at the path.
  bool Answers();

  const std::string path_;
  const std::string lockPath_;
  qkfoundation::base::QKRef<qkfoundation::io::IQKPipeServer> server_;
};

}  // namespace broker
}  // namespace kestro
}  // namespace ostrel
