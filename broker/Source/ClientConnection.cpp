#include "ClientConnection.h"

#include <cxxabi.h>

#include <exception>

#include "BrokerCalls.h"
#include "BrokerServer.h"
#include "ClientText.h"
#include "ReplyBytes.h"
#include "__posix__/QKAcceptedSocket.h"
#include "__posix__/SendWithoutWaiting.h"
#include "base/IQKException.h"
#include "base/QKExceptions.h"
#include "base/QKForcedUnwind.h"
#include "data/IQKMap.h"
#include "data/IQKNumber.h"
#include "data/IQKString.h"
#include "data/QKStringLiteral.h"
#include "duskwell/BrokerSettings.h"
#include "io/IQKNamedPipe.h"
#include "io/QKEndOfFile.h"
#include "ncomm/NCPoolScope.h"
#include "ncomm/NCServerStream.h"
#include "system/IQKEnvironment.h"
#include "util/QKLog.h"

namespace ostrel {
namespace kestro {
namespace broker {

using qkfoundation::IQKType;
using qkfoundation::ncomm::NCPoolScope;
using qkfoundation::ncomm::NCServerStream;
using qkfoundation::util::QKLog;

ClientConnection::ClientConnection(BrokerServer &server, Bus &bus, BrokerCalls &calls,
                                   qkfoundation::io::IQKNamedPipe *pipe, long id,
                                   double requestTimeout, double openingTimeout)
    : server_(server),
      bus_(bus),
      calls_(calls),
      pipe_(pipe),
      id_(id),
      requestTimeout_(requestTimeout),
      openingTimeout_(openingTimeout) {}

ClientConnection::~ClientConnection() = default;

QK_PASSES_FORCED_UNWIND void ClientConnection::Run() {
  // Whatever ends the thread, pthread_exit included, ends the connection:
  // else its registrations stay on the bus and its place stays taken.
  struct Ending {
    ClientConnection &connection;
    const char *how = "closed by the client";
    ~Ending() { connection.End(how); }
  } ending{*this};
  NCPoolScope pool;
  try {
    QKLog::Info("Connection %ld opened", id_);
    Serve();
  } catch (qkfoundation::io::QKEndOfFile &) {
    ending.how = "ended by the client";
  } catch (qkfoundation::base::IQKException &e) {
    ending.how = "ended";
    // What failed may quote the client.
    QKLog::Error("Connection %ld: %s", id_, ForLog(e.What()->UTF8String()).c_str());
  } catch (abi::__forced_unwind &) {
    ending.how = "ended with its thread";
    throw;
  } catch (const std::exception &e) {
    ending.how = "ended";
    QKLog::Error("Connection %ld: %s", id_, ForLog(e.what()).c_str());
  } catch (...) {
    ending.how = "ended";
    QKLog::Error("Connection %ld: an unknown failure", id_);
  }
}

void ClientConnection::End(const char *how) noexcept {
  try {
    ClosePipe();
  } catch (...) {
  }
  try {
    bus_.ConnectionClosed(id_);
    QKLog::Info("Connection %ld %s", id_, how);
  } catch (...) {
    // The bus takes no memory to start departures; only a log line is lost.
  }
  // Last: from here on the server may join this thread and free it.
  ended_ = true;
  server_.ConnectionEnded();
}

void ClientConnection::ReplyFailure(NCServerStream &stream, const char *why) noexcept {
  try {
    stream.Error("kInternalError", why);
  } catch (...) {
    // No memory for it, or the client has gone: the connection ends anyway.
  }
}

QK_PASSES_FORCED_UNWIND void ClientConnection::Serve() {
  pipe_->SetTimeout(openingTimeout_);
  NCServerStream stream(pipe_.Get());
  // Bounded as a whole, not read by read: else a client that trickles it
  // would hold its place for ever.
  stream.SetOpeningTimeout(openingTimeout_);
  // The handshake is a value of the client's too: it is bounded as well.
  stream.SetValueLimit(kMaxRequestBytes);
  stream.SetEntryLimit(kMaxRequestEntries, kMaxKeyBytes);
  stream.SendPreamble();
  stream.CheckPreamble();
  stream.ReadHandshake();
  // The client keeps the answer without reading it.
  IQKType *pid = qkfoundation::data::IQKNumber::Int(
      qkfoundation::system::IQKEnvironment::Instance()->ProcessId());
  IQKType *name = qkfoundation::data::IQKString::UTF8String(
      qkfoundation::duskwell::BrokerSettings::kBrokerExecutableName);
  stream.AnswerHandshake(qkfoundation::data::IQKMap::MapWithArgs(
      QK_LITERAL("server"), name, static_cast<IQKType *>(QK_LITERAL("pid")), pid,
      static_cast<IQKType *>(nullptr)));
  pipe_->SetTimeout(0);
  qkfoundation::posix::QKSetSendTimeout(pipe_->OSHandle(), kWriteTimeout);
  stream.SetValueTimeout(requestTimeout_);
  stream_ = &stream;
  try {
    calls_.Serve(stream, *this);
  } catch (abi::__forced_unwind &) {
    stream_ = nullptr;
    throw;
  } catch (qkfoundation::base::QKOutOfMemory &) {
    stream_ = nullptr;
    ReplyFailure(stream, "the broker has no memory for the request");
    throw;
  } catch (qkfoundation::base::IQKException &) {
    // The stream or the client failed: there is nobody to answer.
    stream_ = nullptr;
    throw;
  } catch (...) {
    // A failure outside the foundation's (no memory, say) in the middle of
    // a request: its client is told before the connection ends.
    stream_ = nullptr;
    ReplyFailure(stream, "the broker could not handle the request");
    throw;
  }
  stream_ = nullptr;
}

void ClientConnection::Close() {
  ClosePipe();
  wait_.Wake();
}

void ClientConnection::ClosePipe() {
  // Not while a dispatching thread writes to the descriptor.
  std::lock_guard<std::mutex> guard(deliveryLock_);
  closed_ = true;
  pipe_->Close();
}

CallSession::WaitOutcome ClientConnection::WaitForEvents(double seconds) {
  switch (wait_.Wait(pipe_->OSHandle(), seconds)) {
    case qkfoundation::posix::QKReadableWait::kWoken:
      return WaitOutcome::kWoken;
    case qkfoundation::posix::QKReadableWait::kReadable:
      // The library sends nothing while its poll is pending: this is the
      // end of the stream, or a client out of step.
      return WaitOutcome::kClientGone;
    case qkfoundation::posix::QKReadableWait::kTimedOut:
      break;
  }
  return WaitOutcome::kTimedOut;
}

void ClientConnection::Reply(int code, qkfoundation::data::IQKMap *payload) {
  stream_->Reply(code, payload);
}

void ClientConnection::WakePoll() noexcept {
  wait_.Wake();
}

bool ClientConnection::ClaimPoll() noexcept {
  std::lock_guard<std::mutex> guard(deliveryLock_);
  if (closed_ || delivery_ != Delivery::kNone) return false;
  delivery_ = Delivery::kClaimed;
  return true;
}

void ClientConnection::Deliver(std::vector<BusEvent> &&events) noexcept {
  std::vector<char> bytes;
  try {
    NCPoolScope pool;
    bytes = ReplyBytes(0, BrokerCalls::EventsPayload(events));
  } catch (...) {
    bytes.clear();  // this connection's thread makes the reply
  }
  bool wake = false;
  {
    std::lock_guard<std::mutex> guard(deliveryLock_);
    // Only what the socket takes at once: a client that does not read
    // holds up its own connection's thread, never this one.
    const long sent = bytes.empty() || closed_
                          ? 0
                          : SendWithoutWaiting(pipe_->OSHandle(), bytes.data(), bytes.size());
    if (sent == static_cast<long>(bytes.size()) && !bytes.empty()) {
      delivery_ = Delivery::kWritten;
    } else {
      // Nothing written, part of it, or a failed connection: that thread
      // writes what is left, and finds the failure, if any, itself.
      if (sent > 0) bytes.erase(bytes.begin(), bytes.begin() + sent);
      rest_ = std::move(bytes);
      left_ = std::move(events);
      delivery_ = Delivery::kLeft;
      wake = true;
    }
  }
  delivered_.notify_all();
  if (wake) wait_.Wake();
}

void ClientConnection::WaitForDeliver(std::unique_lock<std::mutex> &lock) {
  delivered_.wait(lock, [this] { return delivery_ != Delivery::kClaimed; });
}

void ClientConnection::FinishDelivery(std::vector<BusEvent> &unsent) {
  std::vector<char> rest;
  {
    std::unique_lock<std::mutex> lock(deliveryLock_);
    WaitForDeliver(lock);
    const Delivery delivery = delivery_;
    delivery_ = Delivery::kNone;
    if (delivery != Delivery::kLeft) return;
    rest.swap(rest_);
    unsent.swap(left_);
  }
  if (rest.empty()) {
    stream_->Reply(0, BrokerCalls::EventsPayload(unsent));
  } else {
    stream_->SendBytes(rest.data(), rest.size());
  }
  unsent.clear();
}

void ClientConnection::AwaitDelivery(std::vector<BusEvent> &unsent) noexcept {
  std::unique_lock<std::mutex> lock(deliveryLock_);
  WaitForDeliver(lock);
  if (delivery_ == Delivery::kLeft) {
    // Part of a reply may have gone out: the connection is out of step,
    // and its client takes these with its next poll.
    unsent.swap(left_);
    rest_.clear();
  }
  delivery_ = Delivery::kNone;
}

}  // namespace broker
}  // namespace kestro
}  // namespace ostrel
