#include <string>

#include "BoolAndNumber.h"
#include "SerializerTestSupport.h"
#include "base/QKExceptions.h"
#include "data/IQKMutableMap.h"
#include "io/Serializer.h"

namespace kestro_test {
namespace {

using namespace qkfoundation::data;
using qkfoundation::IQKType;
using qkfoundation::base::QKAdopt;
using qkfoundation::base::QKIllegalArgument;
using qkfoundation::base::QKNullPtr;
using qkfoundation::base::QKOutOfMemory;
using qkfoundation::io::IQKSerializer;
using qkfoundation::io::Serializer;
using qkfoundation::testsupport::BoolAndNumber;

std::string Repeated(const char *piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// Data that claims more bytes than the format can carry.
class OversizedData : public IQKData {
 public:
  IQKData *Copy() override { return static_cast<IQKData *>(Retain()); }
  const uint8_t *BytePtr() override { return bytes_; }
  uint64_t Length() override { return 0x80000000u; }

 private:
  uint8_t bytes_[4] = {};
};

// A number comes before a boolean among the kinds.
TEST_F(SerializerTest, FirstMatchingKindDecidesWhicheverPartIsGiven) {
  auto *both = new BoolAndNumber();
  IQKType *asBool = static_cast<IQKBool *>(both);
  IQKType *asNumber = static_cast<IQKNumber *>(both);
  // Twice each: the serializer remembers the classes it has seen.
  for (int pass = 0; pass < 2; ++pass) {
    for (IQKType *part : {asBool, asNumber}) {
      EXPECT_EQ(ToHex(Write(part)), "00000001 00000007");
      EXPECT_EQ(ToHex(Write(IQKBool::True())), "00000002 00000001");
      EXPECT_EQ(ToHex(Write(IQKNumber::Int(5))), "00000001 00000005");
    }
  }
  // More classes than it remembers, then the first ones again.
  IQKType *values[] = {Str("s"), IQKNumber::Int(300), IQKNumber::Double(0.5), IQKBool::False(),
                       IQKNull::Null(), IQKList::ListWithArgs(kEnd), asBool,
                       IQKMap::MapWithArgs(kEnd, kEnd), asNumber, IQKDate::Date(1.5), Str("t")};
  std::string once;
  for (IQKType *value : values) once += ToHex(Write(value)) + " ";
  std::string again;
  for (IQKType *value : values) again += ToHex(Write(value)) + " ";
  EXPECT_EQ(again, once);
  EXPECT_EQ(once,
            "00000004 00000001 73000000 00000001 0000012C 00000003 3FE00000 00000000 "
            "00000002 00000000 00000000 00000006 00000000 00000001 00000007 00000007 00000000 "
            "00000001 00000007 00000009 00000000 000005DC 00000004 00000001 74000000 ");
  asBool->Release();
}

TEST_F(SerializerTest, FactoriesRefuseNullChannels) {
  EXPECT_THROW(IQKSerializer::XW4Serializer(nullptr, channel_), QKNullPtr);
  EXPECT_THROW(IQKSerializer::XW4Serializer(channel_, nullptr), QKNullPtr);
  EXPECT_THROW(IQKSerializer::XW3Serializer(nullptr, channel_), QKNullPtr);
  EXPECT_THROW(serializer_->Serialize(nullptr), QKNullPtr);
}

TEST_F(SerializerTest, BothFactoriesSpeakTheSameFormat) {
  IQKSerializer *xw3 = IQKSerializer::XW3Serializer(channel_, channel_);
  xw3->Serialize(Str("abc"))->Serialize(IQKNumber::Int(300));
  EXPECT_EQ(ToHex(channel_->output), "00000004 00000003 61626300 00000001 0000012C");
  channel_->Rewind();
  EXPECT_EQ(Text(dynamic_cast<IQKString *>(serializer_->Deserialize())), "abc");
  EXPECT_TRUE(IQKNumber::Int(300)->Equals(xw3->Deserialize()));
}

TEST_F(SerializerTest, ChannelIdsAndFlush) {
  auto in = MemoryChannel::Create();
  auto out = MemoryChannel::Create();
  in->channelId = 7;
  out->channelId = 9;
  IQKSerializer *serializer = IQKSerializer::XW4Serializer(in, out);
  EXPECT_EQ(serializer->GetChannelId(IQKSerializer::kInputChannel), 7);
  EXPECT_EQ(serializer->GetChannelId(IQKSerializer::kOutputChannel), 9);
  EXPECT_EQ(serializer->GetChannelId(static_cast<IQKSerializer::ChannelType>(2)), 0);

  serializer->Serialize(IQKNull::Null());
  EXPECT_EQ(out->flushes, 0);
  serializer->Flush();
  EXPECT_EQ(out->flushes, 1);
  EXPECT_EQ(in->flushes, 0);
}

TEST_F(SerializerTest, UnknownKindIsRefusedBeforeItIsWritten) {
  try {
    Write(channel_);
    ADD_FAILURE() << "no exception";
  } catch (QKIllegalArgument &e) {
    EXPECT_EQ(Text(e.What()).rfind("QKSerialize unknown Type: <kestro_test::MemoryChannel ", 0), 0u)
        << Text(e.What());
  }
  EXPECT_TRUE(channel_->output.empty());

  // Inside a list, what came before it stays written.
  EXPECT_THROW(Write(IQKList::ListWithArgs(IQKNumber::Int(1), channel_.Get(), kEnd)),
               QKIllegalArgument);
  EXPECT_EQ(ToHex(channel_->output), "00000006 00000002 00000001 00000001");
}

TEST_F(SerializerTest, PayloadTooLongForTheFormatIsRefusedBeforeItIsWritten) {
  auto oversized = QKAdopt(new OversizedData());
  EXPECT_THROW(Write(oversized), QKOutOfMemory);
  EXPECT_TRUE(channel_->output.empty());
}

TEST_F(SerializerTest, NullValueOfAMutableMapIsWrittenAsNull) {
  auto map = IQKMutableMap::Create(1);
  map->Set(Str("k"), nullptr);
  EXPECT_EQ(ToHex(Write(map)), "00000007 00000001 00000004 00000001 6B000000 00000000");
  channel_->Rewind();
  auto *read = dynamic_cast<IQKMap *>(serializer_->Deserialize());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->Get(Str("k")), IQKNull::Null());
}

struct Payload {
  const char *name;
  std::string text;  // UTF-8
};

TEST_F(SerializerTest, StringsAroundTheBufferSizesRoundTrip) {
  const Payload payloads[] = {
      {"511 bytes", std::string(511, 'x')},
      {"512 bytes", std::string(512, 'x')},
      {"513 bytes", std::string(513, 'x')},
      {"512 bytes of two-byte characters", Repeated("\xC3\xA9", 256)},
      {"513 bytes of three-byte characters", Repeated("\xE2\x82\xAC", 171)},
      {"a three-byte character across byte 512", std::string(510, 'x') + "\xE2\x82\xAC"},
      {"100,000 bytes", std::string(99997, 'y') + "\xE2\x82\xAC"},
  };
  for (const Payload &payload : payloads) {
    SCOPED_TRACE(payload.name);
    IQKString *string = Str(payload.text);
    const MemoryChannel::Bytes bytes = Write(string);
    const std::size_t length = payload.text.size();
    ASSERT_EQ(bytes.size(), 8 + (length + 3) / 4 * 4);
    const uint32_t header =
        uint32_t{bytes[4]} << 24 | uint32_t{bytes[5]} << 16 | uint32_t{bytes[6]} << 8 | bytes[7];
    EXPECT_EQ(header, length);
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 8 + length), payload.text);
    for (std::size_t i = 8 + length; i < bytes.size(); ++i) EXPECT_EQ(bytes[i], 0) << i;

    channel_->maxRead = 1000;  // the payload arrives in pieces
    EXPECT_TRUE(string->Equals(Read(bytes)));
    channel_->maxRead = 0;
  }
}

TEST_F(SerializerTest, DataAroundTheReadingBlockSizesRoundTrip) {
  for (std::size_t length : {Serializer::kFirstChunk - 3, Serializer::kFirstChunk,
                             Serializer::kFirstChunk + 1, std::size_t{0x20005}}) {
    SCOPED_TRACE(length);
    MemoryChannel::Bytes content(length);
    for (std::size_t i = 0; i < length; ++i) content[i] = static_cast<uint8_t>(i * 7);
    IQKData *data = IQKData::Data(content.data(), content.size());
    const MemoryChannel::Bytes bytes = Write(data);
    ASSERT_EQ(bytes.size(), 8 + (length + 3) / 4 * 4);
    channel_->maxRead = 4096;
    IQKType *read = Read(bytes);
    channel_->maxRead = 0;
    EXPECT_TRUE(data->Equals(read));
    EXPECT_EQ(channel_->Unread(), 0u);
  }
}

TEST_F(SerializerTest, PaddingIsZeroAfterLongerValues) {
  serializer_->Serialize(Str(std::string(509, 'x')))
      ->Serialize(Str(std::string(600, 'z')))
      ->Serialize(Str("a"))
      ->Serialize(IQKData::Data("\xFF\xFF\xFF\xFF\xFF", 5));
  const MemoryChannel::Bytes &out = channel_->output;
  const std::size_t tail = 8 + 512 + 8 + 600;
  ASSERT_EQ(out.size(), tail + 8 + 4 + 8 + 8);
  EXPECT_EQ(ToHex(MemoryChannel::Bytes(out.begin() + 8 + 509, out.begin() + 8 + 512)), "000000");
  EXPECT_EQ(ToHex(MemoryChannel::Bytes(out.begin() + tail, out.end())),
            "00000004 00000001 61000000 00000005 00000005 FFFFFFFF FF000000");
}

TEST_F(SerializerTest, ShortWritesLoseNothing) {
  IQKType *value = IQKList::ListWithArgs(Str(std::string(700, 'q')), IQKNumber::Long(1LL << 40),
                                         IQKData::Data("12345", 5), kEnd);
  const MemoryChannel::Bytes whole = Write(value);
  channel_->maxWrite = 3;
  EXPECT_EQ(ToHex(Write(value)), ToHex(whole));
  channel_->maxWrite = 0;
  EXPECT_TRUE(value->Equals(Read(whole)));
}

}  // namespace
}  // namespace kestro_test
