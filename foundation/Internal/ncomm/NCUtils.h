#pragma once

#include <cstdint>

namespace qkfoundation {
namespace data {
class IQKMap;
class IQKMutableMap;
}  // namespace data
namespace io {
class IQKChannel;
class IQKSerializer;
}  // namespace io

namespace ncomm {

// The opening of a request-service stream.
class NCUtils {
 public:
  // The protocol number both sides send after the tag "QKNC".
  static constexpr unsigned kProtocol = 300;
  // Tag and protocol number, big-endian.
  static constexpr int kPreambleSize = 8;

  // Sends the preamble, flushes, reads and checks the peer's; returns an
  // autoreleased serializer over the two channels. A wrong tag or number
  // throws QKException.
  static io::IQKSerializer *Connect(io::IQKChannel *in, io::IQKChannel *out);
  // Writes the preamble and flushes.
  static void SendPreamble(io::IQKChannel *out);
  // QKException "Bad ncomm stream (missing 'QKNC' tag)" or "Connection
  // handshake failed (protocol: %d)" unless `bytes` are the preamble.
  static void CheckPreamble(const uint8_t (&bytes)[kPreambleSize]);
  // Sends `info`, flushes and returns the peer's answer, which must be a
  // map (else QKException "Bad handshake: %@").
  static data::IQKMap *DoHandshake(io::IQKSerializer *serializer, data::IQKMap *info);
  // The client's handshake map (autoreleased): "version", "protocol",
  // "client-id" (executable file name "-" pid) and "pid".
  static data::IQKMutableMap *HandshakeInfo();
};

}  // namespace ncomm
}  // namespace qkfoundation
