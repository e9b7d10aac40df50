#include <malloc.h>

#include <algorithm>
#include <string>

#include "SerializerTestSupport.h"
#include "base/QKExceptions.h"
#include "data/IQKMutableList.h"
#include "data/IQKMutableMap.h"
#include "io/QKEndOfFile.h"
#include "io/Serializer.h"

#if defined(__SANITIZE_ADDRESS__)
#define KESTRO_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KESTRO_TEST_ASAN 1
#endif
#endif

#ifdef KESTRO_TEST_ASAN
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace kestro_test {
namespace {

using namespace qkfoundation::data;
using qkfoundation::IQKType;
using qkfoundation::base::IQKException;
using qkfoundation::base::QKException;
using qkfoundation::base::QKIllegalArgument;
using qkfoundation::base::QKOutOfMemory;
using qkfoundation::io::QKEndOfFile;
using qkfoundation::io::Serializer;
using qkfoundation::testsupport::MessageOf;

std::size_t HeapInUse() {
#ifdef KESTRO_TEST_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

MemoryChannel::Bytes Repeat(const char *hex, int times) {
  const MemoryChannel::Bytes one = FromHex(hex);
  MemoryChannel::Bytes bytes;
  for (int i = 0; i < times; ++i) bytes.insert(bytes.end(), one.begin(), one.end());
  return bytes;
}

MemoryChannel::Bytes Concat(MemoryChannel::Bytes head, const MemoryChannel::Bytes &tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// A map that holds every kind, a string on the heap path among them.
IQKType *Composite() {
  const std::string longText(600, 'x');
  IQKList *all = IQKList::ListWithArgs(IQKNumber::Int(1), IQKNumber::Long(1LL << 40),
                                       IQKNumber::Double(-1.25), IQKBool::True(), IQKNull::Null(),
                                       IQKDate::Date(3.0), IQKData::Data("1234567", 7),
                                       IQKString::UTF8String(longText.c_str()), kEnd);
  IQKMap *nested =
      IQKMap::MapWithArgs(IQKString::UTF8String("x"), IQKList::ListWithArgs(kEnd), kEnd);
  return IQKMap::MapWithArgs(IQKString::UTF8String("list"), all, IQKString::UTF8String("nested"),
                             nested, IQKString::UTF8String("text"),
                             IQKString::UTF8String("h\xC3\xA9llo"), kEnd);
}

TEST_F(SerializerTest, EveryProperPrefixOfACompositeStreamEndsOfFile) {
  IQKType *value = Composite();
  const MemoryChannel::Bytes bytes = Write(value);
  EXPECT_TRUE(value->Equals(Read(bytes)));
  channel_->channelId = 42;
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    SCOPED_TRACE(n);
    try {
      Read(MemoryChannel::Bytes(bytes.begin(), bytes.begin() + n));
      ADD_FAILURE() << "no exception";
    } catch (QKEndOfFile &e) {
      EXPECT_EQ(Text(e.What()), "<End Of File>");
      EXPECT_EQ(e.GetChannelId(), 42);
    }
  }
}

struct BadStream {
  const char *name;
  const char *hex;
  const char *message;  // what the exception says
};

TEST_F(SerializerTest, MalformedHeadersAreRefused) {
  const BadStream illegal[] = {
      {"list count -1", "00000006 FFFFFFFF", "size < 0"},
      {"map count -1", "00000007 80000000", "size < 0"},
      {"string length -1", "00000004 FFFFFFFF 61626364", "length < 0"},
      {"list of a string length -4", "00000006 00000001 00000004 FFFFFFFC", "length < 0"},
  };
  for (const BadStream &bad : illegal) {
    SCOPED_TRACE(bad.name);
    EXPECT_EQ(ReadFailure<QKIllegalArgument>(FromHex(bad.hex)), bad.message);
  }
  // Lengths whose padding would leave 31 bits.
  const BadStream tooLong[] = {
      {"string 2^31 - 1", "00000004 7FFFFFFF", "Out of memory"},
      {"string 2^31 - 3", "00000004 7FFFFFFD", "Out of memory"},
      {"data 2^31 - 3", "00000005 7FFFFFFD", "Out of memory"},
      {"data 2^32 - 1", "00000005 FFFFFFFF", "Out of memory"},
  };
  for (const BadStream &bad : tooLong) {
    SCOPED_TRACE(bad.name);
    EXPECT_EQ(ReadFailure<QKOutOfMemory>(FromHex(bad.hex)), bad.message);
  }
}

TEST_F(SerializerTest, UnknownTypeIdNamesTheReader) {
  EXPECT_EQ(ReadFailure<QKException>(FromHex("0000000A")),
            "qkfoundation::IQKType *qkfoundation::io::Serializer::InternalDeserialize(): "
            "Unknown type id: 10");
  EXPECT_EQ(ReadFailure<QKException>(FromHex("00000006 00000001 FFFFFFFF")),
            "qkfoundation::IQKType *qkfoundation::io::Serializer::InternalDeserialize(): "
            "Unknown type id: -1");
}

struct Hostile {
  const char *name;
  MemoryChannel::Bytes bytes;
  std::size_t peakLimit;  // heap growth allowed while reading
};

// A peer's length or count alone reserves next to nothing: memory follows
// the bytes that actually arrive.
TEST_F(SerializerTest, HostileHeadersFailFastWithSmallPeakAllocation) {
  constexpr std::size_t kSmall = 1 << 20;
  const Hostile cases[] = {
      {"string length 0x7FFFFFF0, then the end", FromHex("00000004 7FFFFFF0"), kSmall},
      {"data length 0x7FFFFFF0, then the end", FromHex("00000005 7FFFFFF0"), kSmall},
      {"list count 0x7FFFFFFF, then the end", FromHex("00000006 7FFFFFFF"), kSmall},
      {"map count 0x7FFFFFFF, then the end", FromHex("00000007 7FFFFFFF"), kSmall},
      {"list count 0x7FFFFFFF of a few nulls",
       Concat(FromHex("00000006 7FFFFFFF"), Repeat("00000000", 100)), kSmall},
      {"string length 0x7FFFFFF0, then 1 MiB",
       Concat(FromHex("00000004 7FFFFFF0"), MemoryChannel::Bytes(1 << 20, 'a')), 4 * kSmall},
      {"data length 0x30000, then 0x20000 bytes",
       Concat(FromHex("00000005 00030000"), MemoryChannel::Bytes(0x20000, 7)), 4 * kSmall},
  };
  for (const Hostile &hostile : cases) {
    SCOPED_TRACE(hostile.name);
    channel_->Reset(hostile.bytes);
    const std::size_t before = HeapInUse();
    std::size_t peak = before;
    channel_->onRead = [&peak] { peak = std::max(peak, HeapInUse()); };
    EXPECT_THROW(serializer_->Deserialize(), QKEndOfFile);
    channel_->onRead = nullptr;
    EXPECT_LT(peak - before, hostile.peakLimit);
  }
}

TEST_F(SerializerTest, NestingIsLimited) {
  // 100,000 nested list headers: an exception, not a stack overflow.
  EXPECT_NE(ReadFailure<QKException>(Repeat("00000006 00000001", 100000)).find("Nesting"),
            std::string::npos);
  // Maps as keys nest too.
  EXPECT_NE(ReadFailure<QKException>(Repeat("00000007 00000001", 100000)).find("Nesting"),
            std::string::npos);

  // The deepest nesting allowed reads back.
  IQKType *deepest = IQKNull::Null();
  for (int level = 0; level < Serializer::kMaxDepth; ++level) {
    deepest = IQKList::ListWithArgs(deepest, kEnd);
  }
  const MemoryChannel::Bytes bytes = Write(deepest);
  EXPECT_TRUE(deepest->Equals(Read(bytes)));
  // One level more is refused, reading and writing alike.
  const MemoryChannel::Bytes tooDeep = Concat(FromHex("00000006 00000001"), bytes);
  EXPECT_NE(ReadFailure<QKException>(tooDeep).find("Nesting"), std::string::npos);
  EXPECT_EQ(MessageOf<QKIllegalArgument>([&] { Write(IQKList::ListWithArgs(deepest, kEnd)); }),
            "QKSerialize nesting deeper than 256");

  // A list that holds itself: an exception, not a stack overflow.
  auto *cycle = IQKMutableList::List(1);
  cycle->Add(cycle);
  EXPECT_EQ(MessageOf<QKIllegalArgument>([&] { Write(cycle); }),
            "QKSerialize nesting deeper than 256");
  cycle->SetSize(0);  // so that it can go
}

}  // namespace
}  // namespace kestro_test
