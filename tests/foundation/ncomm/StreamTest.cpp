// The request-service stream as the peer sees it: preamble, handshake, the
// request frame, the closing value, and the client's checks of the peer's
// opening.

#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "NcommTestSupport.h"
#include "base/QKExceptions.h"
#include "io/QKEndOfFile.h"

namespace ncommtest {
namespace {

using kestro_test::PeerOpening;
using qkfoundation::base::QKIllegalArgument;
using qkfoundation::io::QKEndOfFile;

class StreamTest : public PeerTest {};

TEST_F(StreamTest, RequestIsOneFrameAndCloseIsTheNullValue) {
  StartPeer();
  INCService *service = Service();
  INCResult *result = service->Execute(INCRequest::Request(Str("abc")));
  EXPECT_EQ(Text(result->Call()), "abc");
  service->Dispose(false);
  ASSERT_TRUE(Peer().WaitForEnded(1));

  const auto calls = Peer().Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].name, "abc");
  EXPECT_EQ(calls[0].bytes,
            FromHex("00000006 00000002  00000004 00000003 61626300  00000007 00000000"));
  EXPECT_EQ(calls[0].bytes.size(), 28u);
  const auto connections = Peer().Connections();
  EXPECT_EQ(connections[0].preamble, FromHex("514B4E43 0000012C"));
  EXPECT_TRUE(connections[0].closedWithNull);
  EXPECT_EQ(connections[0].closing, FromHex("00000000"));
}

TEST_F(StreamTest, HandshakeNamesTheClient) {
  StartPeer();
  Service()->Execute(INCRequest::Request(Str("abc")));
  IQKMap *handshake = Peer().Connections().at(0).handshake.Get();
  ASSERT_NE(handshake, nullptr);
  EXPECT_EQ(handshake->Count(), 4);
  EXPECT_EQ(IntEntry(handshake, "version"), 300);
  EXPECT_EQ(IntEntry(handshake, "protocol"), 300);
  EXPECT_EQ(IntEntry(handshake, "pid"), ::getpid());
  char executable[PATH_MAX] = {};
  ASSERT_GT(::readlink("/proc/self/exe", executable, sizeof executable - 1), 0);
  const std::string name = std::string(executable).substr(std::string(executable).rfind('/') + 1);
  EXPECT_EQ(Text(static_cast<IQKString *>(handshake->Get(Str("client-id")))),
            name + "-" + std::to_string(::getpid()));
}

// Nothing the serializer knows how to write.
class NoValue : public IQKType {};

TEST_F(StreamTest, RequestThatCannotBeWrittenNeverReachesThePeer) {
  StartPeer();
  INCService *service = Service();
  QKRef<IQKType> unknown = qkfoundation::base::QKAdopt<IQKType>(new NoValue());
  INCRequest *request = INCRequest::Request(Str("half"), Str("k"), unknown.Get(), nullptr);
  EXPECT_EQ(MessageOf<QKIllegalArgument>([&] {
              service->Execute(request);
            }).rfind("QKSerialize unknown Type: ", 0),
            0u);
  // The frame stopped after the key; the connection it was on is dropped
  // without the closing value, which would have completed it as {"k": null}.
  ASSERT_TRUE(Peer().WaitForEnded(1));
  EXPECT_TRUE(Peer().Calls().empty());
  EXPECT_FALSE(Peer().Connections()[0].closedWithNull);
  EXPECT_EQ(Text(service->Execute(INCRequest::Request(Str("next")))->Call()), "next");
  EXPECT_EQ(CallConnections(), (std::vector<int>{1}));
}

struct OpeningCase {
  PeerOpening opening;
  bool endOfFile;  // QKEndOfFile rather than a QKException with `message`
  const char *message;
};

void PrintTo(const OpeningCase &c, std::ostream *out) {
  *out << (c.message ? c.message : "<End Of File>");
}

class OpeningTest : public PeerTest, public ::testing::WithParamInterface<OpeningCase> {};

TEST_P(OpeningTest, BadPeerOpeningFailsAndOpensNothing) {
  const OpeningCase &c = GetParam();
  kestro_test::PeerOptions options;
  options.opening = c.opening;
  StartPeer(options);
  INCService *service = Service(1);
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (c.endOfFile) {
      EXPECT_EQ(MessageOf<QKEndOfFile>([&] { service->Execute(INCRequest::Request(Str("abc"))); }),
                "<End Of File>");
    } else {
      EXPECT_EQ(MessageOf([&] { service->Execute(INCRequest::Request(Str("abc"))); }), c.message);
    }
  }
  // With a limit of one connection, the second attempt could only connect
  // because the failed one was never counted; both were dropped at once.
  EXPECT_TRUE(Peer().WaitForEnded(2));
  EXPECT_TRUE(Peer().Calls().empty());
}

INSTANTIATE_TEST_SUITE_P(Preamble, OpeningTest,
                         ::testing::Values(OpeningCase{PeerOpening::kWrongTag, false,
                                                       "Bad ncomm stream (missing 'QKNC' tag)"},
                                           OpeningCase{
                                               PeerOpening::kProtocol301, false,
                                               "Connection handshake failed (protocol: 301)"},
                                           OpeningCase{PeerOpening::kEndAfterFour, true, nullptr}));

TEST_F(StreamTest, HandshakeAnsweredWithAListFails) {
  kestro_test::PeerOptions options;
  options.handshakeAsList = true;
  StartPeer(options);
  const std::string message =
      MessageOf([&] { Service()->Execute(INCRequest::Request(Str("abc"))); });
  EXPECT_EQ(message.rfind("Bad handshake: ", 0), 0u) << message;
  EXPECT_TRUE(Peer().WaitForEnded(1));
}

}  // namespace
}  // namespace ncommtest
