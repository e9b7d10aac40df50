#include "ncomm/NCUtils.h"

#include <cstdint>
#include <cstring>

#include "base/QKAssert.h"
#include "base/QKExceptions.h"
#include "data/IQKMap.h"
#include "data/IQKMutableMap.h"
#include "data/IQKNumber.h"
#include "data/IQKString.h"
#include "data/QKStringLiteral.h"
#include "io/IQKChannel.h"
#include "io/IQKPath.h"
#include "io/IQKSerializer.h"
#include "system/IQKEnvironment.h"

namespace qkfoundation {
namespace ncomm {

using base::IQKException;
using base::QKAssert;
using data::IQKMap;
using data::IQKMutableMap;
using data::IQKNumber;
using data::IQKString;

namespace {

const char kTag[] = {'Q', 'K', 'N', 'C'};

}  // namespace

io::IQKSerializer *NCUtils::Connect(io::IQKChannel *in, io::IQKChannel *out) {
  QKAssert::CheckNotNull(in);
  QKAssert::CheckNotNull(out);
  SendPreamble(out);
  uint8_t peer[kPreambleSize];
  in->ReadFully(peer, sizeof peer);
  CheckPreamble(peer);
  return io::IQKSerializer::XW4Serializer(in, out);
}

void NCUtils::SendPreamble(io::IQKChannel *out) {
  QKAssert::CheckNotNull(out);
  uint8_t preamble[kPreambleSize];
  std::memcpy(preamble, kTag, sizeof kTag);
  preamble[4] = static_cast<uint8_t>(kProtocol >> 24);
  preamble[5] = static_cast<uint8_t>(kProtocol >> 16);
  preamble[6] = static_cast<uint8_t>(kProtocol >> 8);
  preamble[7] = static_cast<uint8_t>(kProtocol);
  out->WriteFully(preamble, sizeof preamble);
  out->Flush();
}

void NCUtils::CheckPreamble(const uint8_t (&bytes)[kPreambleSize]) {
  if (std::memcmp(bytes, kTag, sizeof kTag) != 0) {
    IQKException::Throw("Bad ncomm stream (missing 'QKNC' tag)");
  }
  const uint32_t protocol = static_cast<uint32_t>(bytes[4]) << 24 |
                            static_cast<uint32_t>(bytes[5]) << 16 |
                            static_cast<uint32_t>(bytes[6]) << 8 | bytes[7];
  if (protocol != kProtocol) {
    IQKException::Throw("Connection handshake failed (protocol: %d)", static_cast<int>(protocol));
  }
}

IQKMap *NCUtils::DoHandshake(io::IQKSerializer *serializer, IQKMap *info) {
  QKAssert::CheckNotNull(serializer);
  QKAssert::CheckNotNull(info);
  serializer->Serialize(info);
  serializer->Flush();
  IQKType *answer = serializer->Deserialize();
  if (IQKMap *map = dynamic_cast<IQKMap *>(answer)) return map;
  IQKException::Throw("Bad handshake: %@", answer);
}

IQKMutableMap *NCUtils::HandshakeInfo() {
  system::IQKEnvironment *environment = system::IQKEnvironment::Instance();
  const int pid = environment->ProcessId();
  IQKString *executable = io::IQKPath::Filename(environment->MainExecutable());
  IQKMutableMap *info = IQKMutableMap::Map(4);
  info->Set(QK_LITERAL("version"), IQKNumber::Int(static_cast<int>(kProtocol)));
  info->Set(QK_LITERAL("protocol"), IQKNumber::Int(static_cast<int>(kProtocol)));
  info->Set(QK_LITERAL("client-id"),
            IQKString::Format("%@-%d", static_cast<IQKType *>(executable), pid));
  info->Set(QK_LITERAL("pid"), IQKNumber::Int(pid));
  return info;
}

}  // namespace ncomm
}  // namespace qkfoundation
