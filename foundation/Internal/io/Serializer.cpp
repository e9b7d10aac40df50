#include "io/Serializer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/IQKAllocator.h"
#include "base/QKAssert.h"
#include "base/QKExceptions.h"
#include "base/QKMalloc.h"
#include "data/IQKBool.h"
#include "data/IQKData.h"
#include "data/IQKDate.h"
#include "data/IQKMutableList.h"
#include "data/IQKMutableMap.h"
#include "data/IQKNull.h"
#include "data/IQKNumber.h"
#include "data/IQKString.h"
#include "impl/QKDataBuilder.h"
#include "impl/QKUTF8Form.h"
#include "impl/QKUTF8String.h"

namespace qkfoundation {
namespace io {

using base::QKAdopt;
using base::QKAssert;
using base::QKRef;
using data::IQKBool;
using data::IQKData;
using data::IQKDate;
using data::IQKList;
using data::IQKMap;
using data::IQKMutableList;
using data::IQKMutableMap;
using data::IQKNull;
using data::IQKNumber;
using data::IQKString;

namespace {

enum TypeId : uint32_t {
  kNull = 0,
  kInt = 1,
  kBool = 2,
  kDouble = 3,
  kString = 4,
  kData = 5,
  kList = 6,
  kMap = 7,
  kLong = 8,
  kDate = 9,
};

// The reading function as the format's error messages name it.
const char kReaderSignature[] =
    "qkfoundation::IQKType *qkfoundation::io::Serializer::InternalDeserialize()";

void Put32(uint8_t *p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

uint32_t Get32(const uint8_t *p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
}

std::size_t Padded(std::size_t length) {
  return (length + 3) & ~static_cast<std::size_t>(3);
}

// A QKMalloc block that is freed unless handed on.
class HeapBlock {
 public:
  HeapBlock() = default;
  HeapBlock(HeapBlock &&other) noexcept : block_(other.Release()) {}
  ~HeapBlock() { base::QKMalloc::Free(block_); }
  HeapBlock(const HeapBlock &) = delete;
  HeapBlock &operator=(const HeapBlock &) = delete;

  uint8_t *Get() const { return block_; }
  void Resize(std::size_t size) {
    block_ = static_cast<uint8_t *>(base::QKMalloc::Realloc(block_, size));
  }
  uint8_t *Release() {
    uint8_t *block = block_;
    block_ = nullptr;
    return block;
  }

 private:
  uint8_t *block_ = nullptr;
};

// Reads `padded` bytes into a heap block, after `front` bytes of room and
// with `back` more behind them, that grows only as bytes actually arrive, so
// a peer that announces a huge length and sends little costs little.
HeapBlock ReadGrowing(IQKChannel *in, std::size_t padded, std::size_t front = 0,
                      std::size_t back = 0) {
  HeapBlock block;
  std::size_t capacity = std::min(padded, Serializer::kFirstChunk);
  std::size_t filled = 0;
  for (;;) {
    const bool last = capacity == padded;
    block.Resize(front + capacity + (last ? back : 0));
    in->ReadFully(block.Get() + front + filled, capacity - filled);
    filled = capacity;
    if (last) return block;
    capacity = std::min(padded, capacity * 2);
  }
}

// A payload length from the stream or from a value: its padded form must
// stay below 2^31, as every reader of the format counts it in 32 bits.
void CheckPayloadLength(uint64_t length) {
  if (length > Serializer::kMaxPayload) base::QKOutOfMemory::Throw();
}

}  // namespace

Serializer::Serializer(IQKChannel *in, IQKChannel *out) : in_(in), out_(out) {}

Serializer::~Serializer() = default;

IQKSerializer *IQKSerializer::XW4Serializer(IQKChannel *in, IQKChannel *out) {
  QKAssert::CheckNotNull(in);
  QKAssert::CheckNotNull(out);
  return IQKType::AutoRelease(new Serializer(in, out));
}

IQKSerializer *IQKSerializer::XW3Serializer(IQKChannel *in, IQKChannel *out) {
  return XW4Serializer(in, out);
}

void Serializer::Flush() {
  out_->Flush();
}

int Serializer::GetChannelId(ChannelType which) {
  switch (which) {
    case kInputChannel:
      return in_->GetChannelId();
    case kOutputChannel:
      return out_->GetChannelId();
  }
  return 0;
}

// ---- writing ----

IQKSerializer *Serializer::Serialize(IQKType *value) {
  WriteValue(value, 0);
  return this;
}

void Serializer::CheckWriteDepth(int depth) {
  if (depth >= kMaxDepth) {
    base::QKIllegalArgument::Throw("QKSerialize nesting deeper than %d", kMaxDepth);
  }
}

void Serializer::WriteValue(IQKType *value, int depth) {
  QKAssert::CheckNotNull(value);
  const ValueKinds::Typed typed = kinds_.Classify(value);
  switch (typed.kind) {
    case ValueKinds::kString:
      WriteString(typed.As<IQKString>());
      return;
    case ValueKinds::kData:
      WriteData(typed.As<IQKData>());
      return;
    case ValueKinds::kNumber: {
      IQKNumber *number = typed.As<IQKNumber>();
      if (number->IsFloat()) {
        WriteDouble(number->DoubleValue());
      } else if (number->Is64Bit()) {
        WriteLong(kLong, number->LongValue());
      } else {
        WriteHeader(kInt, static_cast<uint32_t>(number->IntValue()));
      }
      return;
    }
    case ValueKinds::kBool:
      WriteHeader(kBool, typed.As<IQKBool>()->BoolValue() ? 1 : 0);
      return;
    case ValueKinds::kDate:
      WriteLong(kDate, typed.As<IQKDate>()->GetMillis());
      return;
    case ValueKinds::kList: {
      IQKList *list = typed.As<IQKList>();
      CheckWriteDepth(depth);
      const int count = list->Count();
      WriteHeader(kList, static_cast<uint32_t>(count));
      for (int i = 0; i < count; ++i) WriteValue(list->Get(i), depth + 1);
      return;
    }
    case ValueKinds::kMap: {
      IQKMap *map = typed.As<IQKMap>();
      CheckWriteDepth(depth);
      WriteHeader(kMap, static_cast<uint32_t>(map->Count()));
      IQKMap::Iterator *entries = map->EntryIterator();
      while (entries->HasNext()) {
        IQKMap::KeyValue entry = entries->Next();
        WriteValue(entry.key, depth + 1);
        // A mutable map may hold a null value; on the wire that is the null value.
        WriteValue(entry.value ? entry.value : IQKNull::Null(), depth + 1);
      }
      return;
    }
    case ValueKinds::kNull: {
      uint8_t word[4];
      Put32(word, kNull);
      out_->WriteFully(word, sizeof word);
      return;
    }
    case ValueKinds::kUnknown:
      break;
  }
  base::QKIllegalArgument::Throw("QKSerialize unknown Type: %@", value);
}

void Serializer::WriteHeader(uint32_t type, uint32_t word) {
  uint8_t header[8];
  Put32(header, type);
  Put32(header + 4, word);
  out_->WriteFully(header, sizeof header);
}

void Serializer::WriteLong(uint32_t type, int64_t value) {
  const uint64_t bits = static_cast<uint64_t>(value);
  uint8_t bytes[12];
  Put32(bytes, type);
  Put32(bytes + 4, static_cast<uint32_t>(bits >> 32));
  Put32(bytes + 8, static_cast<uint32_t>(bits));
  out_->WriteFully(bytes, sizeof bytes);
}

void Serializer::WriteDouble(double value) {
  // Zero of either sign is eight zero bytes; everything else, subnormals,
  // infinities and NaN included, is its IEEE bit pattern.
  uint64_t bits = 0;
  if (value != 0.0) std::memcpy(&bits, &value, sizeof bits);
  WriteLong(kDouble, static_cast<int64_t>(bits));
}

void Serializer::WriteString(IQKString *string) {
  // One conversion (none for a string that kept the UTF-8 bytes it was read
  // from), with the zero padding after the bytes.
  const impl::QKUTF8Form bytes(string, kMaxPayload);
  WriteHeader(kString, static_cast<uint32_t>(bytes.Length()));
  out_->WriteFully(bytes.Bytes(), bytes.PaddedLength());
}

void Serializer::WriteData(IQKData *bytes) {
  const uint64_t length = bytes->Length();
  CheckPayloadLength(length);
  WriteHeader(kData, static_cast<uint32_t>(length));
  if (length) out_->WriteFully(bytes->BytePtr(), length);
  // The padding comes from here, not from beyond the data's last byte.
  static const uint8_t kZeros[3] = {0, 0, 0};
  const std::size_t padding = Padded(length) - length;
  if (padding) out_->WriteFully(kZeros, padding);
}

// ---- reading ----

QKRef<IQKType> Serializer::ReadKey(int depth) {
  if (!limits_.keyBytes) return InternalDeserialize(depth);
  // Equal keys cost a comparison of their whole length each: a key's bound
  // caps what one colliding pair costs.
  const std::size_t outer = keyEnd_;
  const std::size_t end =
      readBytes_ + limits_.keyBytes < readBytes_ ? SIZE_MAX : readBytes_ + limits_.keyBytes;
  keyEnd_ = std::min(outer, end);
  QKRef<IQKType> key = InternalDeserialize(depth);
  keyEnd_ = outer;
  return key;
}

IQKType *Serializer::Deserialize() {
  readBytes_ = 0;
  readEntries_ = 0;
  keyEnd_ = SIZE_MAX;
  return InternalDeserialize(0).AutoRelease();
}

void Serializer::TakeBytes(std::size_t count) {
  const std::size_t valueEnd = limits_.bytes ? limits_.bytes : SIZE_MAX;
  if (count > std::min(valueEnd, keyEnd_) - readBytes_) {
    if (keyEnd_ < valueEnd) {
      base::IQKException::Throw("Map key larger than %lu bytes",
                                static_cast<unsigned long>(limits_.keyBytes));
    }
    base::IQKException::Throw("Value larger than %lu bytes",
                              static_cast<unsigned long>(limits_.bytes));
  }
  readBytes_ += count;
}

uint32_t Serializer::ReadWord() {
  uint8_t word[4];
  TakeBytes(sizeof word);
  in_->ReadFully(word, sizeof word);
  return Get32(word);
}

int64_t Serializer::ReadLong() {
  uint8_t bytes[8];
  TakeBytes(sizeof bytes);
  in_->ReadFully(bytes, sizeof bytes);
  const uint64_t bits = static_cast<uint64_t>(Get32(bytes)) << 32 | Get32(bytes + 4);
  return static_cast<int64_t>(bits);
}

QKRef<IQKType> Serializer::InternalDeserialize(int depth) {
  const uint32_t type = ReadWord();
  switch (type) {
    case kNull:
      return QKRef<IQKType>(IQKNull::Null());
    case kInt:
      return IQKNumber::CreateInt(static_cast<int32_t>(ReadWord()));
    case kBool:
      return QKRef<IQKType>(IQKBool::Bool(ReadWord() != 0));
    case kDouble:
      return ReadDouble();
    case kString:
      return ReadString();
    case kData:
      return ReadData();
    case kList:
      return ReadList(depth);
    case kMap:
      return ReadMap(depth);
    case kLong:
      return IQKNumber::CreateLong(ReadLong());
    case kDate:
      return IQKDate::Create(static_cast<double>(ReadLong()) / 1000.0);
  }
  base::IQKException::Throw("%s: Unknown type id: %d", kReaderSignature, static_cast<int>(type));
}

QKRef<IQKType> Serializer::ReadDouble() {
  const uint64_t bits = static_cast<uint64_t>(ReadLong());
  if (bits == 0) return QKRef<IQKType>(IQKNumber::Zero());
  // Read the standard way for every exponent field, so subnormals,
  // infinities and NaN come back as they were written.
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return IQKNumber::CreateDouble(value);
}

QKRef<IQKType> Serializer::ReadString() {
  const int32_t length = static_cast<int32_t>(ReadWord());
  if (length < 0) QKAssert::BailBlock(length, nullptr);  // "length < 0"
  CheckPayloadLength(static_cast<uint32_t>(length));
  const std::size_t count = static_cast<std::size_t>(length);
  const std::size_t padded = Padded(count);
  TakeBytes(padded);
  // The text is read straight into the block of the string that keeps it
  // (its header room in front, its NUL and zero padding behind); the padding
  // read is ignored, whatever it holds.
  const std::size_t header = impl::QKUTF8String::HeaderBytes();
  const std::size_t spare = impl::QKUTF8String::PaddedBytes(count) - padded;
  HeapBlock block = ReadGrowing(in_, padded, header, spare);
  return impl::QKUTF8String::Adopt(block.Release(), count);
}

QKRef<IQKType> Serializer::ReadData() {
  const uint32_t length = ReadWord();
  CheckPayloadLength(length);
  const std::size_t padded = Padded(length);
  TakeBytes(padded);
  if (padded <= kFirstChunk) {
    impl::QKDataBuilder builder(static_cast<unsigned int>(padded));
    in_->ReadFully(builder.Bytes(), padded);
    return builder.CreateData(length);
  }
  // A large block stays where it was read: the wrapper gives it back to the
  // Malloc allocator, whose heap QKMalloc shares.
  HeapBlock bytes = ReadGrowing(in_, padded);
  QKRef<IQKData> wrapper =
      IQKData::CreateWrapper(bytes.Get(), length, base::IQKAllocator::Malloc());
  bytes.Release();
  return wrapper;
}

int32_t Serializer::ReadCount(int depth) {
  const int32_t count = static_cast<int32_t>(ReadWord());
  QKAssert::CheckSize(count);
  // Reading recurses once per level: a stream of headers must not exhaust
  // the reading thread's stack.
  if (depth >= kMaxDepth) {
    base::IQKException::Throw("%s: Nesting deeper than %d", kReaderSignature, kMaxDepth);
  }
  // Refused on the count alone: a map of many keys of one hash costs time
  // quadratic in its size to build.
  if (limits_.entries &&
      static_cast<std::size_t>(count) > limits_.entries - std::min(readEntries_, limits_.entries)) {
    base::IQKException::Throw("Value with more than %lu entries",
                              static_cast<unsigned long>(limits_.entries));
  }
  readEntries_ += static_cast<std::size_t>(count);
  return count;
}

QKRef<IQKType> Serializer::ReadList(int depth) {
  const int32_t count = ReadCount(depth);
  // The count is the peer's word: reserve no more than kMaxPresize slots.
  QKRef<IQKMutableList> list = IQKMutableList::Create(std::min(count, kMaxPresize));
  for (int32_t i = 0; i < count; ++i) {
    QKRef<IQKType> element = InternalDeserialize(depth + 1);
    list->Add(element);
  }
  return list;
}

QKRef<IQKType> Serializer::ReadMap(int depth) {
  const int32_t count = ReadCount(depth);
  QKRef<IQKMutableMap> map = IQKMutableMap::Create(std::min(count, kMaxPresize));
  for (int32_t i = 0; i < count; ++i) {
    QKRef<IQKType> key = ReadKey(depth + 1);
    QKRef<IQKType> value = InternalDeserialize(depth + 1);
    // Add keeps an existing entry: of a repeated key the first value stays.
    map->Add(key, value);
  }
  return map;
}

}  // namespace io
}  // namespace qkfoundation
