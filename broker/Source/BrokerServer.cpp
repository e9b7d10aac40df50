/*
 * Runs the accepting side of the broker with two threads of its own and one more for each
 * connection served. The acceptor thread checks each new pipe, reserves a place in open_,
 * registers the connection with the bus and files it in clients_; the reaper thread takes ended
 * entries out of clients_ and joins their threads. The server's monitor guards clients_, open_ and
 * stopping_, and its notifications drive the reaper. Stop raises stopping_ and closes the pipe,
 * then joins acceptor and reaper before it closes and joins the connections still filed.
 */
#include "BrokerServer.h"

#include <exception>
#include <string>
#include <utility>

#include "Bus.h"
#include "ClientConnection.h"
#include "ControlPipe.h"
#include "__posix__/QKAcceptedSocket.h"
#include "base/IQKException.h"
#include "data/IQKString.h"
#include "data/QKStringLiteral.h"
#include "io/IQKNamedPipe.h"
#include "io/IQKPipeServer.h"
#include "ncomm/NCPoolScope.h"
#include "thread/IQKRunnable.h"
#include "thread/IQKThread.h"
#include "thread/QKSynchronized.h"
#include "util/QKLog.h"

namespace ostrel {
namespace kestro {
namespace broker {

using qkfoundation::base::QKAdopt;
using qkfoundation::base::QKRef;
using qkfoundation::data::IQKString;
using qkfoundation::thread::IQKThread;
using qkfoundation::thread::QKSynchronized;
using qkfoundation::util::QKLog;

namespace {

// Accept failing for another reason than a closed server (no descriptor
// left, say) is tried again after this pause rather than at once.
constexpr double kAcceptRetryPause = 0.1;

}  // namespace

class BrokerServer::Acceptor : public qkfoundation::thread::IQKRunnable {
 public:
  explicit Acceptor(BrokerServer &server) : server_(server) {}
  void Run() override { server_.Accept(); }

 private:
  // A plain reference: the server must outlive the thread that runs this, which holds because Stop
  // joins that thread.
  BrokerServer &server_;
};

class BrokerServer::Reaper : public qkfoundation::thread::IQKRunnable {
 public:
  explicit Reaper(BrokerServer &server) : server_(server) {}
  void Run() override { server_.Reap(); }

 private:
  BrokerServer &server_;
};

// One served connection and the thread that runs it; the two are filed, moved out and released
// together.
struct BrokerServer::Client {
  QKRef<ClientConnection> connection;
  QKRef<IQKThread> thread;
};

BrokerServer::BrokerServer(Bus &bus, BrokerCalls &calls, ControlPipe &pipe, double requestTimeout)
    : bus_(bus),
      calls_(calls),
      pipe_(pipe),
      requestTimeout_(requestTimeout),
      openingTimeout_(ClientConnection::kOpeningTimeout) {}

// The threads use this object through plain references, so they must be joined before its fields
// go.
BrokerServer::~BrokerServer() {
  Stop();
}

void BrokerServer::Start() {
  qkfoundation::ncomm::NCPoolScope pool;
  QKRef<Reaper> reaper = QKAdopt(new Reaper(*this));
  reaper_ = IQKThread::Spawn(reaper.Get(), QK_LITERAL("BrokerReap"), 0, false);
  QKRef<Acceptor> acceptor = QKAdopt(new Acceptor(*this));
  acceptor_ = IQKThread::Spawn(acceptor.Get(), QK_LITERAL("BrokerAccept"), 0, false);
}

void BrokerServer::Accept() {
  for (;;) {
    qkfoundation::ncomm::NCPoolScope pool;
    qkfoundation::io::IQKNamedPipe *pipe = nullptr;
    try {
      pipe = pipe_.Server()->Accept();
    } catch (qkfoundation::base::IQKException &e) {
      // Stop raises stopping_ before it closes the pipe, so a failure caused by that close ends
      // the thread here instead of being logged and retried.
      if (Stopping() || !pipe_.Server()->IsOpen()) return;
      QKLog::Error("Accepting a connection failed: %s", e.What()->UTF8String());
      IQKThread::Sleep(kAcceptRetryPause);
      continue;
    }
    // Checked before a place is reserved, so a refused peer needs no counting out.
    if (!qkfoundation::posix::QKPeerIsOwnUser(pipe->OSHandle())) {
      QKLog::Error("Refused a connection of a process of another user");
      pipe->Close();
      continue;
    }
    int open = 0;
    bool stopping = false;
    {
      QKSynchronized lock(this);
      stopping = stopping_;
      open = open_;
      // Test and increment share one lock. open keeps the count from before: with 255 open the
      // newcomer becomes the 256th, with 256 it is refused below and open_ stays as it was.
      if (!stopping && open < kMaxConnections) ++open_;  // the new one's place
    }
    if (stopping) {
      pipe->Close();
      return;
    }
    if (open >= kMaxConnections) {
      QKLog::Error("Refused a connection: %d are open", open);
      pipe->Close();
      continue;
    }
    // No lock of this server is held while the bus's or a thread's monitor
    // is taken: monitors share records, and nested ones could wait on each
    // other in turn.
    const long id = bus_.ConnectionOpened();
    // A connection that cannot be made (no descriptor or no memory for it,
    // no thread) is closed and counted out; this thread accepts on.
    const auto notServed = [&](const char *why) {
      QKLog::Error("Connection %ld not served: %s", id, why);
      pipe->Close();
      // Undoes ConnectionOpened: the bus does not stop for idleness while it counts a connection
      // as open. The call after it gives back the place in open_.
      bus_.ConnectionClosed(id);
      ConnectionEnded();
    };
    Client client;
    try {
      client.connection = QKAdopt(
          new ClientConnection(*this, bus_, calls_, pipe, id, requestTimeout_, openingTimeout_));
      client.thread = IQKThread::Spawn(client.connection.Get(),
                                       IQKString::Format("BrokerConnection-%ld", id), 0, false);
    } catch (qkfoundation::base::IQKException &e) {
      notServed(e.What()->UTF8String());
      continue;
    } catch (const std::exception &e) {
      notServed(e.what());
      continue;
    }
    QKSynchronized lock(this);
    // If Stop began after the check above, the entry is still closed and joined: Stop waits for
    // this thread before it takes clients_.
    clients_.push_back(std::move(client));
    lock.NotifyAll();  // it may have ended already
  }
}

bool BrokerServer::Stopping() {
  QKSynchronized lock(this);
  return stopping_;
}

void BrokerServer::Reap() {
  for (;;) {
    qkfoundation::ncomm::NCPoolScope pool;
    std::vector<Client> ended;
    {
      QKSynchronized lock(this);
      for (;;) {
        if (stopping_) return;  // Stop joins the rest
        for (auto client = clients_.begin(); client != clients_.end();) {
          if (client->connection->HasEnded()) {
            // Moved to a local list so that the join can happen unlocked; the server's references
            // to connection and thread drop when that list goes at the end of the turn, after the
            // join.
            ended.push_back(std::move(*client));
            client = clients_.erase(client);
          } else {
            ++client;
          }
        }
        if (!ended.empty()) break;
        // Woken by a connection's end, a newly filed client or Stop. The wake does not say which,
        // so the flag and the whole list are looked at again.
        lock.Wait();
      }
    }
    // Without the lock: joining takes the thread's monitor.
    for (Client &client : ended) client.thread->JoinUntilThreadTerminates();
  }
}

void BrokerServer::ConnectionEnded() {
  QKSynchronized lock(this);
  // Gives back the place taken in Accept. The entry may stay in clients_ until it is reaped, so
  // open_ can be lower than the size of that list.
  --open_;
  lock.NotifyAll();
}

void BrokerServer::Stop() {
  qkfoundation::ncomm::NCPoolScope pool;
  {
    QKSynchronized lock(this);
    if (stopping_) return;
    stopping_ = true;
    lock.NotifyAll();
  }
  pipe_.Close();
  // Once this join returns nothing more is added to clients_, and after the reaper's join nothing
  // else removes from it, so the swap below gets every remaining client.
  if (acceptor_) acceptor_->JoinUntilThreadTerminates();
  if (reaper_) reaper_->JoinUntilThreadTerminates();
  std::vector<Client> clients;
  {
    QKSynchronized lock(this);
    clients.swap(clients_);
  }
  // Every connection is told to close before the first join, so they wind down side by side. The
  // lock is not held here: an ending connection needs it in ConnectionEnded, and a join under it
  // would wait forever.
  for (Client &client : clients) client.connection->Close();
  for (Client &client : clients) client.thread->JoinUntilThreadTerminates();
}

}  // namespace broker
}  // namespace kestro
}  // namespace ostrel
