// Internet addresses, TCP channels and listeners on the loopback interface.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "ForkedChild.h"
#include "NetTestSupport.h"
#include "__linux__/QKPeerCredentials.h"
#include "base/IQKException.h"
#include "base/QKExceptions.h"
#include "data/IQKString.h"
#include "io/QKTimeOut.h"
#include "net/IQKInet4Addr.h"
#include "net/IQKInet6Addr.h"
#include "net/IQKTcpServer.h"
#include "net/IQKTcpSocket.h"
#include "system/QKSysError.h"

namespace nettest {
namespace {

using qkfoundation::IQKType;
using qkfoundation::base::IQKException;
using qkfoundation::base::QKIllegalArgument;
using qkfoundation::base::QKNotYetImplemented;
using qkfoundation::base::QKNullPtr;
using qkfoundation::base::QKRef;
using qkfoundation::data::IQKString;
using qkfoundation::io::QKTimeOut;
using qkfoundation::net::IQKInet4Addr;
using qkfoundation::net::IQKInet6Addr;
using qkfoundation::net::IQKInetAddr;
using qkfoundation::net::IQKTcpServer;
using qkfoundation::net::IQKTcpSocket;
using qkfoundation::posix::QKTcpPeerUserId;
using qkfoundation::system::QKSysError;
using qkfoundation::testsupport::ForkedChild;

using TcpTest = IoTest;

in_addr V4(const char *text) {
  in_addr address = {};
  ::inet_pton(AF_INET, text, &address);
  return address;
}

in6_addr V6(const char *text) {
  in6_addr address = {};
  ::inet_pton(AF_INET6, text, &address);
  return address;
}

// --- addresses --------------------------------------------------------------

TEST_F(TcpTest, PortRangeOfEveryFactory) {
  std::function<IQKInetAddr *(int)> factories[] = {
      [](int port) { return IQKInet4Addr::LoopbackAddr(port); },
      [](int port) { return IQKInet4Addr::WildcardAddr(port); },
      [](int port) { return IQKInet4Addr::Inet4Addr(V4("10.1.2.3"), port); },
      [](int port) { return IQKInet6Addr::LoopbackAddr(port); },
      [](int port) { return IQKInet6Addr::WildcardAddr(port); },
      [](int port) { return IQKInet6Addr::Inet6Addr(V6("fe80::1"), port); },
  };
  for (auto &make : factories) {
    for (int port : {0, 1, 65535}) {
      IQKInetAddr *address = make(port);
      int held = address->Family() == AF_INET ? static_cast<IQKInet4Addr *>(address)->Port()
                                              : static_cast<IQKInet6Addr *>(address)->Port();
      EXPECT_EQ(held, port);
    }
    for (int port : {65536, -1, -65536}) {
      EXPECT_EQ(MessageOf<QKIllegalArgument>([&] { make(port); }),
                "Bad port: " + std::to_string(port));
    }
  }
}

TEST_F(TcpTest, AddressesFromSocketAddresses) {
  sockaddr_in v4 = {};
  v4.sin_family = AF_INET;
  v4.sin_port = htons(80);
  v4.sin_addr = V4("192.0.2.7");
  sockaddr_in6 v6 = {};
  v6.sin6_family = AF_INET6;
  v6.sin6_port = htons(8443);
  v6.sin6_flowinfo = htonl(5);
  v6.sin6_scope_id = 3;
  v6.sin6_addr = V6("2001:db8::7");
  sockaddr_un local = {};
  local.sun_family = AF_UNIX;

  IQKInetAddr *a4 = IQKInetAddr::InetAddr(reinterpret_cast<sockaddr *>(&v4), sizeof v4);
  EXPECT_EQ(a4->Family(), AF_INET);
  EXPECT_EQ(a4->AddrLen(), 16u);
  EXPECT_EQ(static_cast<IQKInet4Addr *>(a4)->Port(), 80);
  EXPECT_TRUE(a4->Equals(IQKInet4Addr::Inet4Addr(V4("192.0.2.7"), 80)));

  IQKInetAddr *a6 = IQKInetAddr::InetAddr(reinterpret_cast<sockaddr *>(&v6), sizeof v6);
  EXPECT_EQ(a6->Family(), AF_INET6);
  EXPECT_EQ(a6->AddrLen(), 28u);
  // Flow information and scope id are not kept.
  EXPECT_TRUE(a6->Equals(IQKInet6Addr::Inet6Addr(V6("2001:db8::7"), 8443)));

  struct Refusal {
    const void *address;
    unsigned length;
    const char *message;
  } refusals[] = {
      {&v6, 27, "Bad inet address"},
      {&v4, 15, "Bad inet address"},
      {&local, sizeof local, "Bad inet address family: 1"},
  };
  for (const Refusal &r : refusals) {
    EXPECT_EQ(MessageOf<QKIllegalArgument>([&] {
                IQKInetAddr::InetAddr(static_cast<const sockaddr *>(r.address), r.length);
              }),
              r.message);
  }
  EXPECT_THROW(IQKInetAddr::InetAddr(nullptr, 16), QKNullPtr);
}

struct KindCase {
  const char *text;
  bool loopback, wildcard, multicast;
};

TEST_F(TcpTest, AddressKinds) {
  const KindCase v4[] = {
      {"127.0.0.1", true, false, false},       {"127.9.8.7", true, false, false},
      {"0.0.0.0", false, true, false},         {"224.0.0.1", false, false, true},
      {"239.255.255.255", false, false, true}, {"240.0.0.1", false, false, false},
      {"10.0.0.1", false, false, false},
  };
  for (const KindCase &c : v4) {
    IQKInetAddr *a = IQKInet4Addr::Inet4Addr(V4(c.text), 1);
    EXPECT_EQ(a->IsLoopback(), c.loopback) << c.text;
    EXPECT_EQ(a->IsWildcard(), c.wildcard) << c.text;
    EXPECT_EQ(a->IsMulticast(), c.multicast) << c.text;
  }
  const KindCase v6[] = {
      {"::1", true, false, false},
      {"::", false, true, false},
      {"ff02::1", false, false, true},
      {"::2", false, false, false},
      {"::ffff:127.0.0.1", false, false, false},
  };
  for (const KindCase &c : v6) {
    IQKInetAddr *a = IQKInet6Addr::Inet6Addr(V6(c.text), 1);
    EXPECT_EQ(a->IsLoopback(), c.loopback) << c.text;
    EXPECT_EQ(a->IsWildcard(), c.wildcard) << c.text;
    EXPECT_EQ(a->IsMulticast(), c.multicast) << c.text;
  }
}

TEST_F(TcpTest, EqualityAndHash) {
  IQKInetAddr *a = IQKInet4Addr::Inet4Addr(V4("192.0.2.1"), 80);
  IQKInetAddr *same = IQKInet4Addr::Inet4Addr(V4("192.0.2.1"), 80);
  EXPECT_TRUE(a->Equals(same));
  EXPECT_EQ(a->Hash(), same->Hash());
  EXPECT_FALSE(a->Equals(IQKInet4Addr::Inet4Addr(V4("192.0.2.1"), 81)));
  EXPECT_FALSE(a->Equals(IQKInet4Addr::Inet4Addr(V4("192.0.2.2"), 80)));
  EXPECT_FALSE(a->Equals(IQKInet6Addr::LoopbackAddr(80)));
  EXPECT_FALSE(a->Equals(nullptr));
  EXPECT_FALSE(a->Equals(Str("192.0.2.1")));
  IQKInetAddr *b = IQKInet6Addr::Inet6Addr(V6("2001:db8::1"), 80);
  EXPECT_TRUE(b->Equals(IQKInet6Addr::Inet6Addr(V6("2001:db8::1"), 80)));
  EXPECT_EQ(b->Hash(), IQKInet6Addr::Inet6Addr(V6("2001:db8::1"), 80)->Hash());
  EXPECT_EQ(b->Hash() & 0xF0000000u, 0u);  // the ELF hash keeps the top nibble clear
}

TEST_F(TcpTest, Descriptions) {
  std::string v4 = Utf8(IQKInet4Addr::Inet4Addr(V4("192.0.2.1"), 8080)->ToString());
  EXPECT_EQ(v4.rfind("<qkfoundation::net::IPv4Addr 0x", 0), 0u) << v4;
  const std::string tail4 = "> { 192.0.2.1 : 8080 }";
  EXPECT_EQ(v4.substr(v4.size() - tail4.size()), tail4) << v4;
  std::string v6 = Utf8(IQKInet6Addr::Inet6Addr(V6("2001:db8::ab:1"), 9)->ToString());
  EXPECT_EQ(v6.rfind("<qkfoundation::net::IPv6Addr 0x", 0), 0u) << v6;
  const std::string tail6 = "> { 2001:DB8:0:0:0:0:AB:1 : 9 }";
  EXPECT_EQ(v6.substr(v6.size() - tail6.size()), tail6) << v6;
}

// --- channels and listeners -------------------------------------------------

// A listener on the loopback address of one family, and a connected pair.
class LoopbackTest : public IoTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    IoTest::SetUp();
    IQKInetAddr *loopback = GetParam() == AF_INET
                                ? static_cast<IQKInetAddr *>(IQKInet4Addr::LoopbackAddr(0))
                                : static_cast<IQKInetAddr *>(IQKInet6Addr::LoopbackAddr(0));
    try {
      server_ = IQKTcpServer::Server(loopback, 5);
    } catch (QKSysError &e) {
      if (GetParam() == AF_INET6) GTEST_SKIP() << "no IPv6 loopback: " << Utf8(e.What());
      throw;
    }
    IQKInetAddr *bound = server_->LocalAddress();
    port_ = GetParam() == AF_INET ? static_cast<IQKInet4Addr *>(bound)->Port()
                                  : static_cast<IQKInet6Addr *>(bound)->Port();
    host_ = GetParam() == AF_INET ? "127.0.0.1" : "::1";
  }
  void ConnectPair() {
    client_ = IQKTcpSocket::Socket(Str(host_), port_);
    peer_ = server_->Accept();
  }
  IQKTcpServer *server_ = nullptr;
  IQKTcpSocket *client_ = nullptr;
  IQKTcpSocket *peer_ = nullptr;
  int port_ = 0;
  std::string host_;
};

TEST_P(LoopbackTest, RoundTrip) {
  ConnectPair();
  EXPECT_GT(port_, 0);
  ASSERT_EQ(client_->Write("ping", 4), 4u);
  char buffer[4];
  peer_->ReadFully(buffer, 4);
  EXPECT_EQ(std::string(buffer, 4), "ping");
  ASSERT_EQ(peer_->Write("pong", 4), 4u);
  client_->ReadFully(buffer, 4);
  EXPECT_EQ(std::string(buffer, 4), "pong");

  EXPECT_TRUE(client_->PeerAddress()->Equals(server_->LocalAddress()));
  EXPECT_TRUE(peer_->PeerAddress()->Equals(client_->LocalAddress()));
  EXPECT_TRUE(client_->PeerAddress()->IsLoopback());
  EXPECT_EQ(client_->GetChannelId(), 0);
  EXPECT_GE(client_->OSHandle(), 0);

  client_->SetTcpNoDelay(true);
  EXPECT_TRUE(client_->GetTcpNoDelay());
  client_->SetTcpNoDelay(false);
  EXPECT_FALSE(client_->GetTcpNoDelay());
  client_->SetReceiveBufferSize(65536);
  EXPECT_GE(client_->GetReceiveBufferSize(), 65536);  // Linux doubles it
  client_->SetSendBufferSize(65536);
  EXPECT_GE(client_->GetSendBufferSize(), 65536);
  EXPECT_EQ(client_->GetSoError(), 0);

  client_->ShutdownOutput();
  EXPECT_EQ(peer_->Read(buffer, 1), 0u);
}

TEST_P(LoopbackTest, ConnectByAddressReplacesTheConnection) {
  IQKTcpSocket *channel = IQKTcpSocket::Socket(server_->LocalAddress());
  QKRef<IQKTcpSocket> owned = IQKTcpSocket::Create();
  EXPECT_EQ(owned->OSHandle(), -1);
  owned->Connect(server_->LocalAddress());
  int first = owned->OSHandle();
  owned->Connect(server_->LocalAddress());  // no "Already connected" in this form
  EXPECT_GE(owned->OSHandle(), 0);
  EXPECT_NE(owned->OSHandle(), first);
  EXPECT_EQ(::fcntl(first, F_GETFD), -1) << "the first connection was not closed";
  EXPECT_GE(channel->OSHandle(), 0);
}

TEST_P(LoopbackTest, ConnectRefusals) {
  ConnectPair();
  EXPECT_EQ(MessageOf<QKIllegalArgument>([&] { client_->Connect(Str(host_), port_); }),
            "Already connected");
  IQKTcpSocket *fresh = IQKTcpSocket::Socket();
  EXPECT_THROW(fresh->Connect(static_cast<IQKString *>(nullptr), port_), QKNullPtr);
  EXPECT_THROW(fresh->Connect(static_cast<IQKInetAddr *>(nullptr)), QKNullPtr);
  for (int port : {65536, -1}) {
    EXPECT_EQ(MessageOf<QKIllegalArgument>([&] { fresh->Connect(Str(host_), port); }),
              "Bad port: " + std::to_string(port));
  }
  std::string message = MessageOf<QKSysError>([&] { fresh->Connect(Str(""), port_); });
  EXPECT_EQ(message.rfind("getaddrinfo('', '" + std::to_string(port_) + "') failed", 0), 0u)
      << message;

  // A port nobody listens on any more.
  IQKInetAddr *address = server_->LocalAddress();
  server_->Close();
  EXPECT_FALSE(server_->IsOpen());
  int before = OpenDescriptorCount();
  try {
    IQKTcpSocket::Socket(address);
    ADD_FAILURE() << "connected to a closed listener";
  } catch (QKSysError &e) {
    EXPECT_EQ(e.Code(), ECONNREFUSED);
    EXPECT_EQ(Utf8(e.What()).rfind("connect(", 0), 0u);
  }
  EXPECT_THROW(IQKTcpSocket::Socket(Str(host_), port_), QKSysError);
  EXPECT_EQ(OpenDescriptorCount(), before);
}

TEST_P(LoopbackTest, WritesToADepartedPeerThrowInsteadOfSignalling) {
  SignalCounter sigpipe(SIGPIPE);
  // From the connecting side, then from the accepted one.
  for (bool fromAccepted : {false, true}) {
    ConnectPair();
    IQKTcpSocket *writer = fromAccepted ? peer_ : client_;
    (fromAccepted ? client_ : peer_)->Close();
    bool threw = false;
    std::string chunk(4096, 'x');
    try {
      for (int i = 0; i < 1000; ++i) {
        writer->Write(chunk.data(), chunk.size());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    } catch (IQKException &) {
      threw = true;
    }
    EXPECT_TRUE(threw) << (fromAccepted ? "accepted side" : "connecting side");
  }
  EXPECT_EQ(sigpipe.Deliveries(), 0);
}

TEST_P(LoopbackTest, TimeOutClosesTheChannel) {
  ConnectPair();
  EXPECT_EQ(client_->SetTimeout(0.2), client_);
  EXPECT_NEAR(client_->GetTimeout(), 0.2, kTickSlack);
  char byte;
  EXPECT_EQ(MessageOf<QKTimeOut>([&] { client_->Read(&byte, 1); }), "Socket operation timed out");
  EXPECT_EQ(client_->OSHandle(), -1);
  EXPECT_EQ(MessageOf<QKIllegalArgument>([&] { peer_->SetTimeout(-1.0); }), "timeout < 0");
  peer_->SetTimeout(0.0);
  EXPECT_EQ(peer_->GetTimeout(), 0.0);
}

TEST_P(LoopbackTest, CloseFromAnotherThreadEndsBlockedCalls) {
  ConnectPair();
  auto read = BlockedCall([&] {
    char byte;
    return client_->Read(&byte, 1) == 0;
  });
  auto accept = BlockedCall([&] {
    server_->Accept();
    return false;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  client_->Close();
  server_->Close();
  ASSERT_TRUE(Ends(read)) << "Read did not return";
  ASSERT_TRUE(Ends(accept)) << "Accept did not return";
  EXPECT_TRUE(read.get());
  EXPECT_TRUE(accept.get());
}

TEST_P(LoopbackTest, PeerUserIdOfBothEnds) {
  ConnectPair();
  for (IQKTcpSocket *end : {client_, peer_}) {
    uid_t uid = 12345;
    ASSERT_TRUE(QKTcpPeerUserId(end->OSHandle(), uid)) << std::strerror(errno);
    EXPECT_EQ(uid, ::geteuid());
  }
}

TEST_P(LoopbackTest, PeerUserIdOfAnotherUsersConnection) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a process as another user";
  sockaddr_storage address = {};
  std::memcpy(&address, server_->LocalAddress()->SockAddr(), server_->LocalAddress()->AddrLen());
  const socklen_t length = server_->LocalAddress()->AddrLen();
  ForkedChild child([&](int report) {
    // The socket belongs to the user that makes it.
    bool ok = ::setuid(ForkedChild::kNobody) == 0;
    int fd = ok ? ::socket(address.ss_family, SOCK_STREAM, 0) : -1;
    ok = ok && ::connect(fd, reinterpret_cast<const sockaddr *>(&address), length) == 0;
    char byte = ok ? 'C' : 'F';
    ::write(report, &byte, 1);
  });
  ASSERT_EQ(child.Report(), 'C');
  IQKTcpSocket *accepted = server_->Accept();
  uid_t uid = 0;
  ASSERT_TRUE(QKTcpPeerUserId(accepted->OSHandle(), uid)) << std::strerror(errno);
  EXPECT_EQ(uid, ForkedChild::kNobody);
}

INSTANTIATE_TEST_SUITE_P(Families, LoopbackTest, ::testing::Values(AF_INET, AF_INET6),
                         [](const auto &info) {
                           return std::string(info.param == AF_INET ? "IPv4" : "IPv6");
                         });

TEST_F(TcpTest, WildcardServerOnAnyPort) {
  IQKTcpServer *server = IQKTcpServer::Server(0, 5);
  IQKInetAddr *bound = server->LocalAddress();
  EXPECT_TRUE(bound->IsWildcard());
  int port = bound->Family() == AF_INET ? static_cast<IQKInet4Addr *>(bound)->Port()
                                        : static_cast<IQKInet6Addr *>(bound)->Port();
  IQKInetAddr *loopback = bound->Family() == AF_INET
                              ? static_cast<IQKInetAddr *>(IQKInet4Addr::LoopbackAddr(port))
                              : static_cast<IQKInetAddr *>(IQKInet6Addr::LoopbackAddr(port));
  IQKTcpSocket *client = IQKTcpSocket::Socket(loopback);
  IQKTcpSocket *peer = server->Accept();
  client->Write("w", 1);
  char byte = 0;
  peer->ReadFully(&byte, 1);
  EXPECT_EQ(byte, 'w');
  EXPECT_THROW(IQKTcpServer::Server(nullptr, 5), QKNullPtr);
  EXPECT_THROW(IQKTcpServer::Server(70000, 5), QKIllegalArgument);
}

// An IPv6-only listener on ::1 at a port the system picks; -1 without IPv6.
int BlockIPv6Port(int &port) {
  int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  int on = 1;
  ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
  sockaddr_in6 address = {};
  address.sin6_family = AF_INET6;
  address.sin6_addr = in6addr_loopback;
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
      ::listen(fd, 1) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
    ::close(fd);
    return -1;
  }
  port = ntohs(address.sin6_port);
  return fd;
}

TEST_F(TcpTest, WildcardServerFallsBackToIPv4) {
  // The blocker keeps the IPv6 wildcard from binding its port, as a system
  // without IPv6 would. The same port on IPv4 may be in use by some other
  // connection of the machine (the system picked it for IPv6 alone): then
  // another port is tried.
  for (int attempt = 0; attempt < 20; ++attempt) {
    int port = 0;
    const int blocker = BlockIPv6Port(port);
    if (blocker < 0) GTEST_SKIP() << "no IPv6 loopback";
    IQKTcpServer *server = nullptr;
    try {
      server = IQKTcpServer::Server(port, 5);
    } catch (QKSysError &e) {
      ::close(blocker);
      if (e.Code() == EADDRINUSE) continue;
      throw;
    }
    IQKInetAddr *bound = server->LocalAddress();
    EXPECT_EQ(bound->Family(), AF_INET);
    EXPECT_TRUE(bound->Equals(IQKInet4Addr::WildcardAddr(port)));
    ::close(blocker);
    return;
  }
  ADD_FAILURE() << "no port was free on IPv4 in 20 attempts";
}

TEST_F(TcpTest, PeerUserIdNeedsAConnectedInternetSocket) {
  uid_t uid = 0;
  IQKTcpSocket *unconnected = IQKTcpSocket::Socket();
  EXPECT_FALSE(QKTcpPeerUserId(unconnected->OSHandle(), uid));
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  EXPECT_FALSE(QKTcpPeerUserId(fds[0], uid));
  EXPECT_EQ(errno, EAFNOSUPPORT);
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST_F(TcpTest, UnimplementedSocketOptions) {
  IQKTcpSocket *channel = IQKTcpSocket::Socket();
  const std::string prefix = "function not implemented: ";
  EXPECT_EQ(MessageOf<QKNotYetImplemented>([&] { channel->GetSoTimeout(); }),
            prefix + "int qkfoundation::net::IQKSocketChannel::GetSoTimeout()");
  EXPECT_EQ(MessageOf<QKNotYetImplemented>([&] { channel->SetSoTimeout(1); }),
            prefix + "void qkfoundation::net::IQKSocketChannel::SetSoTimeout(int)");
  EXPECT_EQ(MessageOf<QKNotYetImplemented>([&] { channel->GetSoLinger(); }),
            prefix + "int qkfoundation::net::IQKSocketChannel::GetSoLinger()");
  EXPECT_EQ(MessageOf<QKNotYetImplemented>([&] { channel->SetSoLinger(true, 1); }),
            prefix + "void qkfoundation::net::IQKSocketChannel::SetSoLinger(bool, int)");
}

}  // namespace
}  // namespace nettest
