#include "ScriptedPeer.h"

#include <chrono>
#include <cstring>
#include <exception>
#include <utility>

#include "base/IQKException.h"
#include "data/IQKList.h"
#include "data/IQKMap.h"
#include "data/IQKMutableMap.h"
#include "data/IQKNumber.h"
#include "data/IQKString.h"
#include "data/QKStringLiteral.h"
#include "io/IQKBufferedReader.h"
#include "io/IQKBufferedWriter.h"
#include "io/IQKChannel.h"
#include "io/IQKPipeServer.h"
#include "ncomm/NCPoolScope.h"
#include "ncomm/NCServerStream.h"

namespace kestro_test {

using qkfoundation::IQKType;
using qkfoundation::base::IQKException;
using qkfoundation::base::QKAdopt;
using qkfoundation::base::QKRef;
using qkfoundation::data::IQKList;
using qkfoundation::data::IQKMap;
using qkfoundation::data::IQKMutableMap;
using qkfoundation::data::IQKNumber;
using qkfoundation::data::IQKString;
using qkfoundation::io::IQKChannel;
using qkfoundation::ncomm::NCPoolScope;
using qkfoundation::ncomm::NCServerStream;

namespace {

constexpr std::size_t kBufferSize = 8192;

// Passes reads through and keeps the bytes, so that the peer can tell what
// each value looked like on the wire.
class RecordingChannel : public IQKChannel {
 public:
  explicit RecordingChannel(IQKChannel *inner) : inner_(inner) {}

  std::size_t Read(void *buffer, std::size_t count) override {
    const std::size_t n = inner_->Read(buffer, count);
    const uint8_t *bytes = static_cast<const uint8_t *>(buffer);
    recorded_.insert(recorded_.end(), bytes, bytes + n);
    return n;
  }
  std::size_t Write(const void *buffer, std::size_t count) override {
    return inner_->Write(buffer, count);
  }
  void Close() override { inner_->Close(); }
  int OSHandle() override { return inner_->OSHandle(); }
  int GetChannelId() override { return inner_->GetChannelId(); }

  PeerBytes Take() { return std::exchange(recorded_, PeerBytes()); }

 private:
  QKRef<IQKChannel> inner_;
  PeerBytes recorded_;
};

IQKString *Utf8(const char *text) {
  return IQKString::UTF8String(text);
}

// The faulty openings; kNormal is the stream's own preamble.
PeerBytes Opening(PeerOpening opening) {
  switch (opening) {
    case PeerOpening::kWrongTag:
      return {'Q', 'K', 'N', 'X', 0, 0, 1, 0x2C};
    case PeerOpening::kProtocol301:
      return {'Q', 'K', 'N', 'C', 0, 0, 1, 0x2D};
    case PeerOpening::kEndAfterFour:
      return {'Q', 'K', 'N', 'C'};
    case PeerOpening::kNormal:
    case PeerOpening::kSilent:
      break;
  }
  return {};
}

}  // namespace

struct ScriptedPeer::Session {
  QKRef<IQKChannel> channel;
  std::thread thread;
};

// Replies.

PeerReply::PeerReply(ScriptedPeer &peer, NCServerStream &stream, PeerCall call)
    : peer_(peer), stream_(stream), call_(std::move(call)) {}

void PeerReply::Send(IQKType *value) {
  stream_.Send(value);
}

void PeerReply::SendBytes(const PeerBytes &bytes) {
  stream_.SendBytes(bytes.data(), bytes.size());
}

void PeerReply::Progress(const char *task, double value) {
  stream_.Progress(task, value);
}

void PeerReply::Result(IQKMap *results) {
  stream_.Result(results);
}

void PeerReply::Status(int status) {
  IQKMutableMap *payload = IQKMutableMap::Map(1);
  payload->Set(QK_LITERAL("status"), IQKNumber::Int(status));
  Result(payload);
}

void PeerReply::Error(const char *reason, const char *why) {
  stream_.Error(reason, why);
}

bool PeerReply::Hold() {
  return peer_.Hold();
}

void PeerReply::UnknownCode(int code) {
  stream_.Reply(code, IQKMutableMap::Map(0));
}

void PeerReply::ProgressWithoutValue() {
  IQKMutableMap *payload = IQKMutableMap::Map(1);
  payload->Set(QK_LITERAL("taskname"), QK_LITERAL("step"));
  stream_.Reply(2, payload);
}

void PeerReply::ErrorWithoutKeys() {
  stream_.Reply(1, IQKMutableMap::Map(0));
}

void PeerReply::CloseMidReply() {
  // List header of two values and the type id of the code.
  SendBytes({0, 0, 0, 6, 0, 0, 0, 2, 0, 0, 0, 1});
  CloseConnection();
}

void PeerReply::HostileLength() {
  SendBytes({0, 0, 0, 6, 0,    0,    0,    2,                                        // [
             0, 0, 0, 1, 0,    0,    0,    0,                                        // 0,
             0, 0, 0, 7, 0,    0,    0,    1,                                        // {
             0, 0, 0, 4, 0,    0,    0,    6,   's', 't', 'a', 't', 'u', 's', 0, 0,  // "status":
             0, 0, 0, 4, 0x7F, 0xFF, 0xFF, 0xF0});  // a string of 2 GiB
  CloseConnection();
}

// The peer.

ScriptedPeer::ScriptedPeer(const std::string &path, PeerOptions options)
    : ScriptedPeer(path, PeerScript(), options) {}

ScriptedPeer::ScriptedPeer(const std::string &path, PeerScript script, PeerOptions options)
    : path_(path), options_(options), script_(std::move(script)) {
  server_ = qkfoundation::io::IQKPipeServer::StreamServer(Utf8(path.c_str()));
  acceptor_ = std::thread([this] { Accept(); });
}

ScriptedPeer::ScriptedPeer(PeerOptions options) : options_(options) {}

ScriptedPeer::~ScriptedPeer() {
  Stop();
}

void ScriptedPeer::SetScript(PeerScript script) {
  std::lock_guard<std::mutex> guard(lock_);
  script_ = std::move(script);
}

void ScriptedPeer::Release() {
  std::lock_guard<std::mutex> guard(lock_);
  ++releases_;
  changed_.notify_all();
}

void ScriptedPeer::Serve(IQKChannel *channel) {
  std::lock_guard<std::mutex> guard(lock_);
  if (stopping_) {
    channel->Close();
    return;
  }
  const int index = static_cast<int>(connections_.size());
  connections_.emplace_back();
  sessions_.push_back(std::make_unique<Session>());
  Session *session = sessions_.back().get();
  session->channel = channel;
  session->thread = std::thread([this, session, index] { Run(*session, index); });
  changed_.notify_all();
}

void ScriptedPeer::Stop() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stopping_ = true;
    changed_.notify_all();
  }
  if (server_) server_->Close();
  if (acceptor_.joinable()) acceptor_.join();
  std::vector<std::unique_ptr<Session>> sessions;
  {
    std::lock_guard<std::mutex> guard(lock_);
    for (auto &session : sessions_) {
      try {
        session->channel->Close();
      } catch (IQKException &) {
      }
    }
    sessions.swap(sessions_);
  }
  for (auto &session : sessions) {
    if (session->thread.joinable()) session->thread.join();
  }
}

void ScriptedPeer::Accept() {
  for (;;) {
    NCPoolScope pool;
    try {
      Serve(server_->Accept());
    } catch (IQKException &) {
      return;  // closed by Stop, or the listener failed: no more connections
    }
  }
}

void ScriptedPeer::Run(Session &session, int index) {
  NCPoolScope pool;
  try {
    IQKChannel *channel = session.channel.Get();
    IQKChannel *reader = qkfoundation::io::IQKBufferedReader::Reader(channel, kBufferSize);
    IQKChannel *writer = qkfoundation::io::IQKBufferedWriter::Writer(channel, kBufferSize);
    QKRef<RecordingChannel> recorder = QKAdopt(new RecordingChannel(reader));
    NCServerStream stream(recorder.Get(), writer);
    if (options_.opening == PeerOpening::kNormal) {
      stream.SendPreamble();
    } else if (options_.opening != PeerOpening::kSilent) {
      const PeerBytes opening = Opening(options_.opening);
      stream.SendBytes(opening.data(), opening.size());
    }
    // Read before anything can close, so that the client's preamble never
    // sits unread in a socket that goes away (the client would see a reset).
    uint8_t preamble[qkfoundation::ncomm::NCUtils::kPreambleSize];
    stream.ReadPreamble(preamble);
    {
      std::lock_guard<std::mutex> guard(lock_);
      connections_[index].preamble.assign(preamble, preamble + sizeof preamble);
    }
    if (options_.opening == PeerOpening::kSilent) {
      // A peer that accepted and hangs: the client's handshake waits for an
      // answer until one side closes.
      for (;;) stream.ReadValue();
    }
    if (options_.opening != PeerOpening::kEndAfterFour) {
      recorder->Take();
      IQKMap *handshake = stream.ReadHandshake();
      {
        std::lock_guard<std::mutex> guard(lock_);
        connections_[index].handshake = handshake;
      }
      IQKType *answer = options_.handshakeAsList
                            ? static_cast<IQKType *>(IQKList::List(0, nullptr))
                            : IQKMap::MapWithArgs(QK_LITERAL("peer"), QK_LITERAL("scripted"),
                                                  static_cast<IQKType *>(nullptr));
      stream.AnswerHandshake(answer);
      bool replying = true;
      for (bool open = true; open;) {
        NCPoolScope requestPool;
        recorder->Take();
        IQKType *value = stream.ReadValue();
        if (NCServerStream::IsClosing(value)) {
          std::lock_guard<std::mutex> guard(lock_);
          connections_[index].closedWithNull = true;
          connections_[index].closing = recorder->Take();
          break;
        }
        IQKString *name = nullptr;
        IQKMap *params = nullptr;
        if (!NCServerStream::ParseRequest(value, name, params)) break;
        PeerCall call;
        call.connection = index;
        call.name = name->UTF8String();
        call.params = params;
        call.bytes = recorder->Take();
        PeerScript script;
        {
          std::lock_guard<std::mutex> guard(lock_);
          calls_.push_back(call);
          ++connections_[index].requests;
          script = script_;
          changed_.notify_all();
        }
        PeerReply reply(*this, stream, std::move(call));
        if (replying) {
          try {
            if (script) {
              script(reply);
            } else {
              reply.Status(0);
            }
          } catch (IQKException &) {
            // The client went away while the replies were going out: what it
            // sent before (its closing value) is still read.
            replying = false;
          }
        }
        open = !reply.close_;
      }
    }
  } catch (IQKException &) {
    // The end of the stream, a closed channel, a malformed value: the
    // connection is over.
  } catch (std::exception &) {
  }
  std::lock_guard<std::mutex> guard(lock_);
  try {
    session.channel->Close();
  } catch (IQKException &) {
  }
  connections_[index].ended = true;
  changed_.notify_all();
}

bool ScriptedPeer::Hold() {
  std::unique_lock<std::mutex> guard(lock_);
  const long releases = releases_;
  ++held_;
  changed_.notify_all();
  changed_.wait(guard, [&] { return stopping_ || releases_ != releases; });
  --held_;
  changed_.notify_all();
  return !stopping_;
}

template <class Predicate>
bool ScriptedPeer::WaitFor(double seconds, Predicate predicate) const {
  std::unique_lock<std::mutex> guard(lock_);
  return changed_.wait_for(guard, std::chrono::duration<double>(seconds), predicate);
}

std::vector<PeerCall> ScriptedPeer::Calls() const {
  std::lock_guard<std::mutex> guard(lock_);
  return calls_;
}

std::vector<PeerConnection> ScriptedPeer::Connections() const {
  std::lock_guard<std::mutex> guard(lock_);
  return connections_;
}

bool ScriptedPeer::WaitForCalls(std::size_t count, double seconds) const {
  return WaitFor(seconds, [&] { return calls_.size() >= count; });
}

bool ScriptedPeer::WaitForHeld(int count, double seconds) const {
  return WaitFor(seconds, [&] { return held_ >= count; });
}

bool ScriptedPeer::WaitForConnections(int count, double seconds) const {
  return WaitFor(seconds, [&] { return static_cast<int>(connections_.size()) >= count; });
}

bool ScriptedPeer::WaitForEnded(int count, double seconds) const {
  return WaitFor(seconds, [&] {
    int ended = 0;
    for (const PeerConnection &connection : connections_) ended += connection.ended;
    return ended >= count;
  });
}

}  // namespace kestro_test
