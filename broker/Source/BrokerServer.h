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
// closed at once).
class BrokerServer {
 public:
  static constexpr int kMaxConnections = 256;

  // `pipe` listens already.
  BrokerServer(Bus &bus, BrokerCalls &calls, ControlPipe &pipe);
  // Stop().
  ~BrokerServer();
  BrokerServer(const BrokerServer &) = delete;
  BrokerServer &operator=(const BrokerServer &) = delete;

  // Starts accepting on a thread of its own.
  void Start();
  // Stops accepting (the socket file goes), closes every connection, which
  // ends their pending polls, and joins every thread. Idempotent.
  void Stop();

  // From a connection's thread, at its end.
  void ConnectionEnded();

 private:
  class Acceptor;
  struct Client;

  void Accept();
  bool Stopping();
  // Joins the threads of connections that have ended.
  void Reap();

  Bus &bus_;
  BrokerCalls &calls_;
  ControlPipe &pipe_;
  qkfoundation::base::QKRef<qkfoundation::thread::IQKThread> acceptor_;
  std::vector<Client> clients_;
  int open_ = 0;
  bool stopping_ = false;
};

}  // namespace broker
}  // namespace kestro
}  // namespace ostrel
