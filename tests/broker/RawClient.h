#pragma once

// A client of the broker that writes any value or bytes of its own.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "BrokerTestSupport.h"
#include "io/IQKBufferedReader.h"
#include "io/IQKBufferedWriter.h"
#include "io/IQKNamedPipe.h"
#include "io/IQKSerializer.h"
#include "io/QKEndOfFile.h"
#include "ncomm/NCUtils.h"

namespace brokertest {

// A client that writes any value or bytes after the opening of the stream
// (without `handshake`, after the preambles only).
class RawClient {
 public:
  explicit RawClient(const std::string &path, bool handshake = true) {
    NCPoolScope pool;
    pipe_ = qkfoundation::io::IQKNamedPipe::StreamPipe(
        Str(path), qkfoundation::io::IQKNamedPipe::kModeReadWrite, 0, 0);
    pipe_->SetTimeout(60);  // a broker that does not answer fails the test
    writer_ = qkfoundation::io::IQKBufferedWriter::Writer(pipe_.Get(), 8192);
    serializer_ = qkfoundation::ncomm::NCUtils::Connect(
        qkfoundation::io::IQKBufferedReader::Reader(pipe_.Get(), 8192), writer_.Get());
    if (handshake)
      qkfoundation::ncomm::NCUtils::DoHandshake(serializer_.Get(),
                                                qkfoundation::ncomm::NCUtils::HandshakeInfo());
  }

  void Send(IQKType *value) {
    serializer_->Serialize(value);
    serializer_->Flush();
  }
  // Writes `value` into the buffer only: it goes out with the next flush.
  void Queue(IQKType *value) { serializer_->Serialize(value); }
  void SendBytes(const std::vector<uint8_t> &bytes) {
    writer_->WriteFully(bytes.data(), bytes.size());
    writer_->Flush();
  }
  // The next value, or null at the end of the stream.
  IQKType *Read() {
    try {
      return serializer_->Deserialize();
    } catch (qkfoundation::io::QKEndOfFile &) {
      return nullptr;
    }
  }
  // [code, payload] of the next reply; code -1 at the end of the stream.
  std::pair<int, IQKMap *> Reply() {
    auto *list = dynamic_cast<IQKList *>(Read());
    if (!list || list->Count() != 2) return {-1, nullptr};
    auto *code = dynamic_cast<IQKNumber *>(list->Get(0));
    return {code ? code->IntValue() : -1, dynamic_cast<IQKMap *>(list->Get(1))};
  }
  void Close() { pipe_->Close(); }

 private:
  QKRef<qkfoundation::io::IQKNamedPipe> pipe_;
  QKRef<qkfoundation::io::IQKChannel> writer_;
  QKRef<qkfoundation::io::IQKSerializer> serializer_;
};

}  // namespace brokertest
