#include "ncomm/NCServerStream.h"

#include "base/IQKException.h"
#include "base/QKAssert.h"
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
#include "io/IQKSerializer.h"

namespace qkfoundation {
namespace ncomm {

using base::IQKException;
using base::QKAdopt;
using data::IQKList;
using data::IQKMap;
using data::IQKMutableMap;
using data::IQKNumber;
using data::IQKString;
using io::IQKChannel;

// Counts the bytes the serializer reads for one value and refuses to read
// past the limit, so that a length field cannot make the server wait for,
// and hold, more than the limit of one value.
class NCServerStream::ValueLimit : public IQKChannel {
 public:
  explicit ValueLimit(IQKChannel *inner) : inner_(inner) {}

  void Start(std::size_t limit) {
    limit_ = limit;
    used_ = 0;
  }

  std::size_t Read(void *buffer, std::size_t count) override {
    if (limit_ > 0 && count > limit_ - used_) {
      IQKException::Throw("Value larger than %lu bytes", static_cast<unsigned long>(limit_));
    }
    const std::size_t n = inner_->Read(buffer, count);
    used_ += n;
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
  base::QKRef<IQKChannel> inner_;
  std::size_t limit_ = 0;
  std::size_t used_ = 0;
};

NCServerStream::NCServerStream(IQKChannel *in, IQKChannel *out) : in_(in), out_(out) {
  base::QKAssert::CheckNotNull(in);
  base::QKAssert::CheckNotNull(out);
  limit_ = QKAdopt(new ValueLimit(in));
  serializer_ = io::IQKSerializer::XW4Serializer(limit_.Get(), out);
}

NCServerStream::NCServerStream(IQKChannel *channel)
    : NCServerStream(io::IQKBufferedReader::Reader(channel, kBufferSize),
                     io::IQKBufferedWriter::Writer(channel, kBufferSize)) {}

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
  limit_->Start(valueLimit_);
  return serializer_->Deserialize();
}

void NCServerStream::SetValueLimit(std::size_t bytes) {
  valueLimit_ = bytes;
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
