#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

#include "CallSession.h"
#include "__linux__/QKReadableWait.h"
#include "base/QKRef.h"
#include "thread/IQKRunnable.h"

namespace qkfoundation {
namespace io {
class IQKNamedPipe;
}  // namespace io
namespace ncomm {
class NCServerStream;
}  // namespace ncomm
}  // namespace qkfoundation

namespace ostrel {
namespace kestro {
namespace broker {

class BrokerCalls;
class BrokerServer;

// One client's connection, run on a thread of its own: the opening of the
// stream, then one request after the other until the client closes it (its
// null value or the end of the stream), a value cannot be decoded, or the
// broker stops.
class ClientConnection : public qkfoundation::thread::IQKRunnable, public CallSession {
 public:
  // Time for the preamble and the handshake, as the client has: they must
  // be whole this long after the connection was accepted.
  static constexpr double kOpeningTimeout = 120;
  // A send to a client that stopped reading gives up after this long (a
  // reply it took part of waits once for the part, once for the rest).
  static constexpr double kWriteTimeout = 10;
  // A request larger than this ends its connection.
  static constexpr std::size_t kMaxRequestBytes = std::size_t(64) << 20;
  // The most elements and entries of all the lists and maps of one request
  // together (the calls take about a dozen), and the most bytes of a map key
  // (the calls' keys are names of a few letters). Keys of one hash make a
  // map cost time quadratic in its entries and in their keys' length to
  // read: together these keep a request's reading to a fraction of a second.
  static constexpr std::size_t kMaxRequestEntries = 4096;
  static constexpr std::size_t kMaxKeyBytes = 256;

  // Over `pipe`, accepted; a request must be whole `requestTimeout` seconds
  // after its first byte (between requests a connection may stay idle), the
  // opening `openingTimeout` seconds after Run began.
  ClientConnection(BrokerServer &server, Bus &bus, BrokerCalls &calls,
                   qkfoundation::io::IQKNamedPipe *pipe, long id, double requestTimeout,
                   double openingTimeout = kOpeningTimeout);
  ~ClientConnection() override;

  void Run() override;
  // From another thread: ends a blocked read and a hold.
  void Close();
  // Whether Run has done its work (the thread may still be finishing).
  bool HasEnded() const { return ended_.load(); }

  long ConnectionId() override { return id_; }
  WaitOutcome WaitForEvents(double seconds) override;
  void Reply(int code, qkfoundation::data::IQKMap *payload) override;
  void WakePoll() noexcept override;
  bool ClaimPoll() noexcept override;
  void Deliver(std::vector<BusEvent> &&events) noexcept override;
  void FinishDelivery(std::vector<BusEvent> &unsent) override;
  void AwaitDelivery(std::vector<BusEvent> &unsent) noexcept override;

 private:
  // A held poll's reply that a dispatching thread writes.
  enum class Delivery {
    kNone,
    kClaimed,  // its events are on their way to Deliver
    kWritten,  // the reply went out whole
    kLeft,     // the rest is this connection's thread's to write
  };

  void Serve();
  // The connection's end, however Run leaves: the pipe closed, the bus and
  // the server told. Fails in no way.
  void End(const char *how) noexcept;
  // Answers the request that failed with an error reply, if it can.
  static void ReplyFailure(qkfoundation::ncomm::NCServerStream &stream, const char *why) noexcept;
  // Closes the descriptor once no dispatching thread writes to it, and
  // keeps any from writing after.
  void ClosePipe();
  // Waits until no other thread writes to the connection.
  void WaitForDeliver(std::unique_lock<std::mutex> &lock);

  BrokerServer &server_;
  Bus &bus_;
  BrokerCalls &calls_;
  qkfoundation::base::QKRef<qkfoundation::io::IQKNamedPipe> pipe_;
  const long id_;
  const double requestTimeout_;
  const double openingTimeout_;
  qkfoundation::posix::QKReadableWait wait_;
  // While Run serves the stream.
  qkfoundation::ncomm::NCServerStream *stream_ = nullptr;
  std::atomic<bool> ended_{false};
  // Delivery, under deliveryLock_, a lock taken under the bus's and never
  // the other way round.
  std::mutex deliveryLock_;
  std::condition_variable delivered_;
  Delivery delivery_ = Delivery::kNone;
  // Set by Close: no other thread writes to the connection any more.
  bool closed_ = false;
  // kLeft: the bytes of the reply not written (empty when none was made),
  // and its events.
  std::vector<char> rest_;
  std::vector<BusEvent> left_;
};

}  // namespace broker
}  // namespace kestro
}  // namespace ostrel
