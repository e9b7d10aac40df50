#pragma once

#include <cstddef>
#include <cstdint>

#include "base/QKRef.h"
#include "io/QKReadLimits.h"
#include "ncomm/NCUtils.h"

namespace qkfoundation {
class IQKType;
namespace data {
class IQKMap;
class IQKString;
}  // namespace data
namespace io {
class IQKChannel;
class Serializer;
}  // namespace io

namespace ncomm {

// The server side of a request-service stream over one accepted connection:
// the preamble each way, the answer to the client's handshake map, requests
// [call, params] read one value at a time, and replies [code, payload]
// written and flushed at once (2 progress, 0 result, 1 error). The client
// ends the stream with a null value. One thread uses a stream at a time.
class NCServerStream {
 public:
  // The buffer each way of the single-channel form, as the client has.
  static constexpr std::size_t kBufferSize = 8192;

  // Over `in` and `out` (retained), which the caller has buffered.
  NCServerStream(io::IQKChannel *in, io::IQKChannel *out);
  // Over buffered readers and writers of kBufferSize on `channel`, which
  // reads through a socket descriptor when SetValueTimeout is to work.
  explicit NCServerStream(io::IQKChannel *channel);
  ~NCServerStream();
  NCServerStream(const NCServerStream &) = delete;
  NCServerStream &operator=(const NCServerStream &) = delete;

  // The tag "QKNC" and the protocol number, flushed.
  void SendPreamble();
  // The client's eight preamble bytes, unchecked.
  void ReadPreamble(uint8_t (&bytes)[NCUtils::kPreambleSize]);
  // Reads the client's preamble and checks it (NCUtils::CheckPreamble).
  void CheckPreamble();
  // The client's handshake (autoreleased), read as ReadValue reads, within
  // the limit: anything but a map throws QKException "Bad handshake: %@".
  data::IQKMap *ReadHandshake();
  // Sends the answer to the handshake (a map for a well-behaved server).
  void AnswerHandshake(IQKType *answer);

  // The next value, autoreleased; the null object when the client closes.
  // A value past a limit throws QKException ("Value larger than %lu bytes",
  // "Value with more than %lu entries", "Map key larger than %lu bytes") when
  // the header that announces it is read, before more of it is read; a value
  // that does not arrive whole within the value time-out throws QKTimeOut
  // "Value not complete within %ld ms". The stream is then out of step.
  IQKType *ReadValue();
  // Bytes one value may take; 0, the default, sets no limit.
  void SetValueLimit(std::size_t bytes);
  // Elements and entries of all the lists and maps of one value together,
  // and bytes of each map key; 0, the default, sets no limit.
  void SetEntryLimit(std::size_t entries, std::size_t keyBytes);
  // Seconds from the first byte of a value to its last; the wait for that
  // first byte has no bound. 0, the default, sets none. Only a stream made
  // over one channel can bound it: the other form throws QKIllegalState.
  void SetValueTimeout(double seconds);
  // Seconds from now within which every read up to the next SetValueTimeout
  // must be done, the wait for the first byte included: for the preamble and
  // the handshake. Like SetValueTimeout otherwise.
  void SetOpeningTimeout(double seconds);
  // Whether `value` is the closing null value.
  static bool IsClosing(IQKType *value);
  // Splits a request [string, map] into its call name and parameters
  // (borrowed from the value); false for any other value.
  static bool ParseRequest(IQKType *value, data::IQKString *&call, data::IQKMap *&params);

  // [code, payload].
  void Reply(int code, data::IQKMap *payload);
  // [0, results].
  void Result(data::IQKMap *results);
  // [1, ErrorPayload(reason, why)].
  void Error(const char *reason, const char *why);
  // {"errReason": reason, "errWhy": why} (autoreleased), as the client reads
  // an error; null leaves a key out.
  static data::IQKMap *ErrorPayload(const char *reason, const char *why);
  // [2, {"taskname": task, "progress": value}]; a null task leaves its key out.
  void Progress(const char *task, double value);
  // Any value, flushed.
  void Send(IQKType *value);
  // Raw bytes, flushed.
  void SendBytes(const void *bytes, std::size_t count);

 private:
  class ValueClock;
  class ValueStart;

  void Open(io::IQKChannel *in, io::IQKChannel *out);

  base::QKRef<io::IQKChannel> in_;
  base::QKRef<io::IQKChannel> out_;
  // Null for a stream made over two channels.
  base::QKRef<ValueClock> clock_;
  base::QKRef<io::Serializer> serializer_;
  io::QKReadLimits limits_;
};

}  // namespace ncomm
}  // namespace qkfoundation
