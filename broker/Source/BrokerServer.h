#pragma once

#include <vector>

#include "base/QKRef.h"

namespace qkfoundation {
namespace thread {
class IQKThread;
}  // namespace thread
}  // namespace qkfoundation

namespace ostrel {
namespace kestro {
namespace broker {

class BrokerCalls;
class Bus;
class ClientConnection;
class ControlPipe;

// Accepts the clients of the control pipe, each on a thread of its own: only
// processes of this user, and at most kMaxConnections at a time (more are
// closed at once). The thread of a connection that ended is joined, and the
// connection freed, as it ends.
class BrokerServer {
 public:
  static constexpr int kMaxConnections = 256;

  // `pipe` listens already. A request must be whole `requestTimeout`
  // seconds after its first byte arrived.
  BrokerServer(Bus &bus, BrokerCalls &calls, ControlPipe &pipe, double requestTimeout);
  // Stop().
  ~BrokerServer();
  BrokerServer(const BrokerServer &) = delete;
  BrokerServer &operator=(const BrokerServer &) = delete;

  // Starts accepting on a thread of its own, and joining ended connections
  // on another.
  void Start();
  // Stops accepting (the socket file goes), closes every connection, which
  // ends their pending polls, and joins every thread. Idempotent.
  void Stop();

  // From a connection's thread, at its end.
  void ConnectionEnded();
  // Seconds within which a new connection's preamble and handshake must be
  // whole (ClientConnection::kOpeningTimeout unless set); before Start.
  void SetOpeningTimeout(double seconds) { openingTimeout_ = seconds; }

 private:
  class Acceptor;
  class Reaper;
  struct Client;

  void Accept();
  bool Stopping();
  // Joins the threads of connections as they end, until the server stops.
  void Reap();

  Bus &bus_;
  BrokerCalls &calls_;
  ControlPipe &pipe_;
  const double requestTimeout_;
  double openingTimeout_;
  qkfoundation::base::QKRef<qkfoundation::thread::IQKThread> acceptor_;
  qkfoundation::base::QKRef<qkfoundation::thread::IQKThread> reaper_;
  std::vector<Client> clients_;
  int open_ = 0;
  bool stopping_ = false;
};

}  // namespace broker
}  // namespace kestro
}  // namespace ostrel
