#include "ClientConnection.h"

#include "BrokerCalls.h"
#include "BrokerServer.h"
#include "__posix__/QKAcceptedSocket.h"
#include "base/IQKException.h"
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
                                   qkfoundation::io::IQKNamedPipe *pipe, long id)
    : server_(server), bus_(bus), calls_(calls), pipe_(pipe), id_(id) {}

ClientConnection::~ClientConnection() = default;

void ClientConnection::Run() {
  NCPoolScope pool;
  QKLog::Info("Connection %ld opened", id_);
  const char *end = "closed by the client";
  try {
    Serve();
  } catch (qkfoundation::io::QKEndOfFile &) {
    end = "ended by the client";
  } catch (qkfoundation::base::IQKException &e) {
    QKLog::Error("Connection %ld: %s", id_, e.What()->UTF8String());
    end = "ended";
  }
  pipe_->Close();
  bus_.ConnectionClosed(id_);
  QKLog::Info("Connection %ld %s", id_, end);
  server_.ConnectionEnded();
  ended_ = true;
}

void ClientConnection::Serve() {
  pipe_->SetTimeout(kOpeningTimeout);
  NCServerStream stream(pipe_.Get());
  // The handshake is a value of the client's too: it is bounded as well.
  stream.SetValueLimit(kMaxRequestBytes);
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
  stream_ = &stream;
  try {
    calls_.Serve(stream, *this);
  } catch (...) {
    stream_ = nullptr;
    throw;
  }
  stream_ = nullptr;
}

void ClientConnection::Close() {
  pipe_->Close();
  wait_.Wake();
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

}  // namespace broker
}  // namespace kestro
}  // namespace ostrel
