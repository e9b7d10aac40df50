#include "ncomm/NCServerStream.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>

#include "__posix__/QKAcceptedSocket.h"
#include "base/IQKException.h"
#include "base/QKAssert.h"
#include "base/QKExceptions.h"
#include "data/IQKList.h"
#include "data/IQKMap.h"
#include "data/IQKMutableMap.h"
#include "data/IQKNull.h"
#include "data/IQKNumber.h"
#include "data/IQKString.h"
#include "data/QKStringLiteral.h"
#include "io/IQKBufferedReader.h"
#include "io/IQKBufferedWriter.h"
#include "io/IQKChannel.h"
#include "io/QKTimeOut.h"
#include "io/Serializer.h"

namespace qkfoundation {
namespace ncomm {

using base::IQKException;
using base::QKAdopt;
using base::QKRef;
using data::IQKList;
using data::IQKMap;
using data::IQKMutableMap;
using data::IQKNumber;
using data::IQKString;
using io::IQKChannel;

namespace {

using Clock = std::chrono::steady_clock;

// SO_RCVTIMEO counts in microseconds and takes 0 for no bound: a time left
// shorter than this is waited as this.
constexpr double kShortestWait = 0.001;

}  // namespace

// Below the buffered reader, on the socket: once a value has begun to
// arrive, each read waits only for what is left of the value's time, so that
// a client that sends part of a value and stops, or trickles it, gives up its
// connection. The wait for a value's first byte has no bound.
class NCServerStream::ValueClock : public IQKChannel {
 public:
  explicit ValueClock(IQKChannel *inner) : inner_(inner) {}

  void SetTimeout(double seconds) {
    seconds_ = seconds;
    started_ = false;
    opening_ = false;
    applied_ = -1;  // its owner may have set another since
  }
  // The time runs from now, for every read until SetTimeout, whatever value
  // they read: a peer that trickles its opening holds the stream that long
  // at most.
  void StartNow(double seconds) {
    SetTimeout(seconds);
    if (!Timed()) return;
    Start();
    opening_ = true;
  }
  bool Timed() const { return seconds_ > 0; }
  // A new value: none of it has arrived yet.
  void Restart() {
    if (!opening_) started_ = false;
  }
  // The value has begun: its time runs.
  void Start() {
    if (!Timed() || started_) return;
    started_ = true;
    deadline_ = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::duration<double>(seconds_));
  }
  bool Started() const { return started_; }

  std::size_t Read(void *buffer, std::size_t count) override {
    double bound = 0;
    if (started_) {
      const double left = std::chrono::duration<double>(deadline_ - Clock::now()).count();
      if (left <= 0) Expired();
      bound = std::max(left, kShortestWait);
    }
    // Untimed, the channel keeps the bound its owner gave it (the opening's).
    if (Timed() || applied_ > 0) Apply(bound);
    std::size_t n = 0;
    try {
      n = inner_->Read(buffer, count);
    } catch (io::QKTimeOut &) {
      if (started_) Expired();
      throw;
    }
    if (n > 0) Start();
    return n;
  }
  std::size_t Write(const void *buffer, std::size_t count) override {
    return inner_->Write(buffer, count);
  }
  void Flush() override { inner_->Flush(); }
  void Close() override { inner_->Close(); }
  int OSHandle() override { return inner_->OSHandle(); }
  int GetChannelId() override { return inner_->GetChannelId(); }

 private:
  [[noreturn]] void Expired() {
    io::QKTimeOut::Throw("Value not complete within %ld ms",
                         static_cast<long>(std::lround(seconds_ * 1000)));
  }
  // Sends keep the bound their owner gave them.
  void Apply(double bound) {
    if (bound == applied_) return;
    posix::QKSetReceiveTimeout(inner_->OSHandle(), bound);
    applied_ = bound;
  }

  base::QKRef<IQKChannel> inner_;
  double seconds_ = 0;
  bool started_ = false;
  bool opening_ = false;  // StartNow's time runs
  Clock::time_point deadline_;
  // The receive bound last set on the descriptor; -1: not known.
  double applied_ = -1;
};

// Above the buffered reader: the first byte of a value starts its time,
// whether it comes from the socket or was buffered with the value before it.
class NCServerStream::ValueStart : public IQKChannel {
 public:
  ValueStart(IQKChannel *inner, ValueClock *clock) : inner_(inner), clock_(clock) {}

  std::size_t Read(void *buffer, std::size_t count) override {
    if (count == 0 || !clock_->Timed() || clock_->Started()) return inner_->Read(buffer, count);
    const std::size_t first = inner_->Read(buffer, 1);
    clock_->Start();
    if (first == 0 || count == 1) return first;
    return first + inner_->Read(static_cast<uint8_t *>(buffer) + 1, count - 1);
  }
  std::size_t Write(const void *buffer, std::size_t count) override {
    return inner_->Write(buffer, count);
  }
  void Flush() override { inner_->Flush(); }
  void Close() override { inner_->Close(); }
  int OSHandle() override { return inner_->OSHandle(); }
  int GetChannelId() override { return inner_->GetChannelId(); }

 private:
  base::QKRef<IQKChannel> inner_;
  base::QKRef<ValueClock> clock_;
};

NCServerStream::NCServerStream(IQKChannel *in, IQKChannel *out) {
  Open(in, out);
}

NCServerStream::NCServerStream(IQKChannel *channel) {
  base::QKAssert::CheckNotNull(channel);
  clock_ = QKAdopt(new ValueClock(channel));
  Open(io::IQKBufferedReader::Reader(clock_.Get(), kBufferSize),
       io::IQKBufferedWriter::Writer(channel, kBufferSize));
}

void NCServerStream::Open(IQKChannel *in, IQKChannel *out) {
  base::QKAssert::CheckNotNull(in);
  base::QKAssert::CheckNotNull(out);
  in_ = in;
  out_ = out;
  if (!clock_) {
    serializer_ = QKAdopt(new io::Serializer(in, out));
    return;
  }
  QKRef<ValueStart> start = QKAdopt(new ValueStart(in, clock_.Get()));
  serializer_ = QKAdopt(new io::Serializer(start.Get(), out));
}

NCServerStream::~NCServerStream() = default;

void NCServerStream::SendPreamble() {
  NCUtils::SendPreamble(out_.Get());
}

void NCServerStream::ReadPreamble(uint8_t (&bytes)[NCUtils::kPreambleSize]) {
  in_->ReadFully(bytes, sizeof bytes);
}

void NCServerStream::CheckPreamble() {
  uint8_t bytes[NCUtils::kPreambleSize];
  ReadPreamble(bytes);
  NCUtils::CheckPreamble(bytes);
}

IQKMap *NCServerStream::ReadHandshake() {
  IQKType *value = ReadValue();
  if (IQKMap *map = dynamic_cast<IQKMap *>(value)) return map;
  IQKException::Throw("Bad handshake: %@", value);
}

void NCServerStream::AnswerHandshake(IQKType *answer) {
  Send(answer);
}

IQKType *NCServerStream::ReadValue() {
  if (clock_) clock_->Restart();
  return serializer_->Deserialize();
}

void NCServerStream::SetValueLimit(std::size_t bytes) {
  limits_.bytes = bytes;
  serializer_->SetReadLimits(limits_);
}

void NCServerStream::SetEntryLimit(std::size_t entries, std::size_t keyBytes) {
  limits_.entries = entries;
  limits_.keyBytes = keyBytes;
  serializer_->SetReadLimits(limits_);
}

void NCServerStream::SetValueTimeout(double seconds) {
  if (!clock_) base::QKIllegalState::Throw("NCServerStream: no socket to time values on");
  clock_->SetTimeout(seconds);
}

void NCServerStream::SetOpeningTimeout(double seconds) {
  if (!clock_) base::QKIllegalState::Throw("NCServerStream: no socket to time values on");
  clock_->StartNow(seconds);
}

bool NCServerStream::IsClosing(IQKType *value) {
  return dynamic_cast<data::IQKNull *>(value) != nullptr;
}

bool NCServerStream::ParseRequest(IQKType *value, IQKString *&call, IQKMap *&params) {
  IQKList *list = dynamic_cast<IQKList *>(value);
  if (!list || list->Count() != 2) return false;
  IQKString *name = dynamic_cast<IQKString *>(list->Get(0));
  IQKMap *map = dynamic_cast<IQKMap *>(list->Get(1));
  if (!name || !map) return false;
  call = name;
  params = map;
  return true;
}

void NCServerStream::Reply(int code, IQKMap *payload) {
  IQKType *items[] = {IQKNumber::Int(code), payload};
  Send(IQKList::List(2, items));
}

void NCServerStream::Result(IQKMap *results) {
  Reply(0, results);
}

void NCServerStream::Error(const char *reason, const char *why) {
  Reply(1, ErrorPayload(reason, why));
}

IQKMap *NCServerStream::ErrorPayload(const char *reason, const char *why) {
  IQKMutableMap *payload = IQKMutableMap::Map(2);
  if (reason) payload->Set(QK_LITERAL("errReason"), IQKString::UTF8String(reason));
  if (why) payload->Set(QK_LITERAL("errWhy"), IQKString::UTF8String(why));
  return payload;
}

void NCServerStream::Progress(const char *task, double value) {
  IQKMutableMap *payload = IQKMutableMap::Map(2);
  if (task) payload->Set(QK_LITERAL("taskname"), IQKString::UTF8String(task));
  payload->Set(QK_LITERAL("progress"), IQKNumber::Double(value));
  Reply(2, payload);
}

void NCServerStream::Send(IQKType *value) {
  serializer_->Serialize(value);
  serializer_->Flush();
}

void NCServerStream::SendBytes(const void *bytes, std::size_t count) {
  out_->WriteFully(bytes, count);
  out_->Flush();
}

}  // namespace ncomm
}  // namespace qkfoundation
