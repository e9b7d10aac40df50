#pragma once

#include <cstddef>
#include <cstdint>

#include "base/QKRef.h"
#include "io/IQKChannel.h"
#include "io/IQKSerializer.h"
#include "io/QKReadLimits.h"
#include "io/ValueKinds.h"

namespace qkfoundation {
namespace data {
class IQKData;
class IQKString;
}  // namespace data

namespace io {

// The one serializer: no buffer and no state between values, the channels do
// the buffering. Strings travel as UTF-8 in both directions.
//
// Lengths and counts come from the peer, so reading never trusts them ahead
// of the bytes: payloads are read into blocks that grow only as bytes arrive,
// presized containers are capped, and nesting is limited.
class Serializer : public IQKSerializer {
 public:
  // Lists and maps nested deeper than this are refused, reading and writing
  // alike (a list that holds itself would otherwise recurse for ever).
  static constexpr int kMaxDepth = 256;
  // The most slots reserved for a list or map before its elements arrive.
  static constexpr int32_t kMaxPresize = 1024;
  // The largest string or data payload: its length padded to 4 stays below 2^31.
  static constexpr uint32_t kMaxPayload = 0x7FFFFFFC;
  // Payloads up to this size are read in one block; larger ones in blocks that
  // start here and double as bytes arrive.
  static constexpr std::size_t kFirstChunk = 64 * 1024;

  Serializer(IQKChannel *in, IQKChannel *out);
  ~Serializer() override;

  IQKSerializer *Serialize(IQKType *value) override;
  IQKType *Deserialize() override;
  void Flush() override;
  int GetChannelId(ChannelType which) override;

  // Bounds every value Deserialize reads from now on; past one it throws
  // QKException ("Value larger than %lu bytes", "Value with more than %lu
  // entries", "Map key larger than %lu bytes") and the stream is out of step.
  void SetReadLimits(const QKReadLimits &limits) { limits_ = limits; }

 private:
  void WriteValue(IQKType *value, int depth);
  // Before a list or map header: too deep a nesting throws QKIllegalArgument.
  static void CheckWriteDepth(int depth);
  void WriteHeader(uint32_t type, uint32_t word);
  void WriteString(data::IQKString *string);
  void WriteData(data::IQKData *data);
  void WriteDouble(double value);
  void WriteLong(uint32_t type, int64_t value);

  base::QKRef<IQKType> InternalDeserialize(int depth);
  uint32_t ReadWord();
  int64_t ReadLong();
  base::QKRef<IQKType> ReadDouble();
  base::QKRef<IQKType> ReadString();
  base::QKRef<IQKType> ReadData();
  // A list or map count: negative throws "size < 0", too deep a nesting
  // throws QKException.
  int32_t ReadCount(int depth);
  base::QKRef<IQKType> ReadList(int depth);
  base::QKRef<IQKType> ReadMap(int depth);
  // A map's key, within the key bound.
  base::QKRef<IQKType> ReadKey(int depth);
  // Counts `count` more bytes of the value being read against its bounds.
  void TakeBytes(std::size_t count);

  base::QKRef<IQKChannel> in_;
  base::QKRef<IQKChannel> out_;
  ValueKinds kinds_;
  QKReadLimits limits_;
  // Of the value being read: its bytes and entries so far, and where the
  // key being read, if any, must end (SIZE_MAX: no key bound applies).
  std::size_t readBytes_ = 0;
  std::size_t readEntries_ = 0;
  std::size_t keyEnd_ = SIZE_MAX;
};

}  // namespace io
}  // namespace qkfoundation
