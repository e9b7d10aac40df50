// The server side of the stream on its own: which values count as requests,
// the checks of the client's opening, and the bound on one value.

#include <string>
#include <vector>

#include "MemoryChannel.h"
#include "NcommTestSupport.h"
#include "base/QKExceptions.h"
#include "data/IQKList.h"
#include "data/IQKMutableMap.h"
#include "data/IQKNull.h"
#include "ncomm/NCServerStream.h"

namespace ncommtest {
namespace {

using kestro_test::MemoryChannel;
using qkfoundation::data::IQKList;
using qkfoundation::data::IQKMutableMap;
using qkfoundation::data::IQKNull;
using qkfoundation::ncomm::NCServerStream;

class ServerStreamTest : public qkfoundation::testsupport::PoolTest {
 protected:
  // A stream that reads `input` byte for byte as it is, unbuffered.
  NCServerStream &Over(const std::string &hex) {
    in_ = MemoryChannel::Create(FromHex(hex));
    out_ = MemoryChannel::Create();
    stream_ = std::make_unique<NCServerStream>(in_.Get(), out_.Get());
    return *stream_;
  }

  QKRef<MemoryChannel> in_;
  QKRef<MemoryChannel> out_;
  std::unique_ptr<NCServerStream> stream_;
};

TEST_F(ServerStreamTest, OnlyAListOfAStringAndAMapIsARequest) {
  IQKType *map = IQKMutableMap::Map(0);
  IQKType *call = Str("c");
  struct Case {
    const char *what;
    std::vector<IQKType *> items;  // empty: the value is the map itself
    bool request;
  };
  const Case cases[] = {
      {"[string, map]", {call, map}, true},
      {"[string]", {call}, false},
      {"[map, string]", {map, call}, false},
      {"[string, map, string]", {call, map, call}, false},
      {"[string, list]", {call, IQKList::List(0, nullptr)}, false},
      {"[null, map]", {IQKNull::Null(), map}, false},
      {"a map", {}, false},
  };
  for (const Case &c : cases) {
    IQKType *value = c.items.empty() ? map
                                     : IQKList::List(static_cast<int>(c.items.size()),
                                                     const_cast<IQKType **>(c.items.data()));
    qkfoundation::data::IQKString *name = nullptr;
    IQKMap *params = nullptr;
    EXPECT_EQ(NCServerStream::ParseRequest(value, name, params), c.request) << c.what;
    if (c.request) {
      EXPECT_EQ(Text(name), "c");
      EXPECT_EQ(static_cast<IQKType *>(params), map);
    }
  }
  EXPECT_TRUE(NCServerStream::IsClosing(IQKNull::Null()));
  EXPECT_FALSE(NCServerStream::IsClosing(map));
}

TEST_F(ServerStreamTest, ClientOpeningIsChecked) {
  EXPECT_EQ(MessageOf([&] { Over("514B4E58 0000012C").CheckPreamble(); }),
            "Bad ncomm stream (missing 'QKNC' tag)");
  EXPECT_EQ(MessageOf([&] { Over("514B4E43 0000012D").CheckPreamble(); }),
            "Connection handshake failed (protocol: 301)");
  NCServerStream &good = Over("514B4E43 0000012C  00000007 00000000");
  good.CheckPreamble();
  EXPECT_EQ(good.ReadHandshake()->Count(), 0);
  EXPECT_EQ(
      MessageOf([&] { Over("00000006 00000000").ReadHandshake(); }).rfind("Bad handshake: ", 0),
      0u);
}

TEST_F(ServerStreamTest, ValueLongerThanTheLimitIsRefusedBeforeItsBodyIsRead) {
  // A string of 256 bytes.
  NCServerStream &stream = Over("00000004 00000100" + std::string(512, '6'));
  stream.SetValueLimit(64);
  EXPECT_EQ(MessageOf([&] { stream.ReadValue(); }), "Value larger than 64 bytes");
  EXPECT_EQ(in_->Unread(), 256u);
}

TEST_F(ServerStreamTest, HandshakeIsBoundByTheLimitToo) {
  // A map whose one key is a string of 256 bytes.
  NCServerStream &stream = Over("00000007 00000001  00000004 00000100" + std::string(512, '6'));
  stream.SetValueLimit(64);
  EXPECT_EQ(MessageOf([&] { stream.ReadHandshake(); }), "Value larger than 64 bytes");
  EXPECT_EQ(in_->Unread(), 256u);
}

TEST_F(ServerStreamTest, LimitCountsEachValueOnItsOwn) {
  // Two strings of 16 bytes each (8 + "abcdefgh"), a limit of 16 per value.
  NCServerStream &stream =
      Over("00000004 00000008 61626364 65666768  00000004 00000008 61626364 65666768");
  stream.SetValueLimit(16);
  EXPECT_EQ(Text(static_cast<qkfoundation::data::IQKString *>(stream.ReadValue())), "abcdefgh");
  EXPECT_EQ(Text(static_cast<qkfoundation::data::IQKString *>(stream.ReadValue())), "abcdefgh");
  stream.SetValueLimit(15);
  in_->Replay();
  EXPECT_EQ(MessageOf([&] { stream.ReadValue(); }), "Value larger than 15 bytes");
}

TEST_F(ServerStreamTest, LengthPastTheLimitIsRefusedAsItIsRead) {
  // A data block and a string each announcing 100 MiB, and nothing of them.
  for (const char *hex : {"00000005 06400000", "00000004 06400000"}) {
    NCServerStream &stream = Over(hex);
    stream.SetValueLimit(std::size_t(64) << 20);
    EXPECT_EQ(MessageOf([&] { stream.ReadValue(); }), "Value larger than 67108864 bytes") << hex;
  }
}

TEST_F(ServerStreamTest, EntriesAndKeysPastTheirLimitsAreRefusedAtTheirHeaders) {
  struct Case {
    const char *what;
    std::string hex;
    const char *message;  // null: read whole
  };
  const Case cases[] = {
      {"a map of 5", "00000007 00000005", "Value with more than 4 entries"},
      {"a list of 2 holding a list of 3", "00000006 00000002  00000006 00000003",
       "Value with more than 4 entries"},
      {"4 in all", "00000006 00000002  00000006 00000002  00000000 00000000  00000000", nullptr},
      {"a key of 20 bytes", "00000007 00000001  00000004 0000000C", "Map key larger than 16 bytes"},
      {"a key of 16 bytes, a value of 20",
       "00000007 00000001  00000004 00000008 61626364 65666768  00000004 0000000C "
       "61626364 65666768 696A6B6C",
       nullptr},
  };
  for (const Case &c : cases) {
    NCServerStream &stream = Over(c.hex);
    stream.SetEntryLimit(4, 16);
    if (c.message) {
      EXPECT_EQ(MessageOf([&] { stream.ReadValue(); }), c.message) << c.what;
      EXPECT_EQ(in_->Unread(), 0u) << c.what;
    } else {
      EXPECT_NE(stream.ReadValue(), nullptr) << c.what;
    }
  }
}

TEST_F(ServerStreamTest, OnlyAStreamOverOneChannelTimesItsValues) {
  EXPECT_THROW(Over("").SetValueTimeout(1), qkfoundation::base::QKIllegalState);
}

TEST_F(ServerStreamTest, RepliesAreCodeAndPayloadFlushedAtOnce) {
  NCServerStream &stream = Over("");
  stream.Error(nullptr, "w");
  EXPECT_EQ(out_->output, FromHex("00000006 00000002  00000001 00000001  00000007 00000001"
                                  "  00000004 00000006 65727257 68790000  00000004 00000001 "
                                  "77000000"));
  EXPECT_EQ(out_->flushes, 1);
}

}  // namespace
}  // namespace ncommtest
