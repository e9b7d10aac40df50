// The socket wrappers, their descriptive texts, and the anonymous pipe.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "Eventually.h"
#include "NetTestSupport.h"
#include "__posix__/Bsd.h"
#include "__posix__/BsdSocket.h"
#include "base/IQKException.h"
#include "base/QKExceptions.h"
#include "data/IQKString.h"
#include "io/IQKChannel.h"
#include "io/IQKPipe.h"
#include "io/QKEndOfFile.h"
#include "io/QKFileErrors.h"
#include "system/QKSysError.h"

namespace nettest {
namespace {

using qkfoundation::base::IQKException;
using qkfoundation::base::QKIllegalArgument;
using qkfoundation::io::IQKPipe;
using qkfoundation::io::QKEndOfFile;
using qkfoundation::io::QKFileNotFound;
using qkfoundation::net::Bsd;
using qkfoundation::net::BsdSocket;
using qkfoundation::system::QKSysError;

using BsdTest = IoTest;

// A descriptor that is certainly not open.
int ClosedDescriptor() {
  int fd = ::dup(0);
  ::close(fd);
  return fd;
}

TEST_F(BsdTest, AddressTextsByFamily) {
  sockaddr_storage unspec = {};
  unspec.ss_family = AF_UNSPEC;
  sockaddr_un local = {};
  local.sun_family = AF_UNIX;
  std::strcpy(local.sun_path, "/tmp/x-\xC3\xA9");
  sockaddr_in v4 = {};
  v4.sin_family = AF_INET;
  v4.sin_port = htons(8080);
  ::inet_pton(AF_INET, "192.168.1.20", &v4.sin_addr);
  sockaddr_in6 v6 = {};
  v6.sin6_family = AF_INET6;
  v6.sin6_port = htons(443);
  ::inet_pton(AF_INET6, "2001:db8::ff00:42:8329", &v6.sin6_addr);
  sockaddr_in6 loop6 = {};
  loop6.sin6_family = AF_INET6;
  loop6.sin6_addr = in6addr_loopback;
  sockaddr_storage other = {};
  other.ss_family = AF_PACKET;
  struct Case {
    const void *address;
    const char *text;
  } cases[] = {
      {&unspec, "<AF_UNSPEC>"},        {&local, "/tmp/x-\xC3\xA9"},
      {&v4, "192.168.1.20 : 8080"},    {&v6, "2001:DB8:0:0:0:FF00:42:8329 : 443"},
      {&loop6, "0:0:0:0:0:0:0:1 : 0"}, {&other, ""},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Utf8(Bsd::ToString(static_cast<const sockaddr *>(c.address), 0)), c.text);
  }
}

TEST_F(BsdTest, OptionDomainAndTypeNames) {
  struct Option {
    int level, option;
    const char *text;  // null: none
  } options[] = {
      {SOL_SOCKET, SO_SNDBUF, "SOL_SOCKET/SO_SNDBUF"},
      {SOL_SOCKET, SO_RCVBUF, "SOL_SOCKET/SO_RCVBUF"},
      {SOL_SOCKET, SO_SNDTIMEO, "SOL_SOCKET/SO_SNDTIMEO"},
      {SOL_SOCKET, SO_RCVTIMEO, "SOL_SOCKET/SO_RCVTIMEO"},
      {SOL_SOCKET, SO_ERROR, "SOL_SOCKET/SO_ERROR"},
      {SOL_SOCKET, SO_TYPE, "SOL_SOCKET/SO_TYPE"},
      {SOL_SOCKET, Bsd::kSoNoSigPipe, "SOL_SOCKET/SO_NOSIGPIPE"},
      {SOL_SOCKET, SO_KEEPALIVE, nullptr},
      {IPPROTO_TCP, SO_SNDBUF, nullptr},
  };
  for (const Option &o : options) {
    const char *text = Bsd::OptDesc(o.level, o.option);
    EXPECT_EQ(text ? std::string(text) : "<none>", o.text ? o.text : "<none>");
  }
  EXPECT_STREQ(Bsd::DomainDesc(AF_UNSPEC), "AF_UNSPEC");
  EXPECT_STREQ(Bsd::DomainDesc(AF_UNIX), "AF_UNIX");
  EXPECT_STREQ(Bsd::DomainDesc(AF_INET), "AF_INET");
  EXPECT_STREQ(Bsd::DomainDesc(AF_INET6), "AF_INET6");
  EXPECT_STREQ(Bsd::DomainDesc(30), "<unknown>");
  EXPECT_STREQ(Bsd::TypeDesc(SOCK_STREAM), "SOCK_STREAM");
  EXPECT_STREQ(Bsd::TypeDesc(SOCK_DGRAM), "SOCK_DGRAM");
  EXPECT_STREQ(Bsd::TypeDesc(SOCK_RAW), "<unknown>");
}

TEST_F(BsdTest, OptionFailuresNameTheOption) {
  int fd = ClosedDescriptor();
  int value = 1;
  socklen_t length = sizeof value;
  struct Case {
    const char *prefix;
    bool set;
    int level, option;
  } cases[] = {
      {"setsockopt(<SOL_SOCKET/SO_SNDBUF>) failed <", true, SOL_SOCKET, SO_SNDBUF},
      {"getsockopt(<SOL_SOCKET/SO_RCVTIMEO>) failed <", false, SOL_SOCKET, SO_RCVTIMEO},
      {"setsockopt(level=6, opt=1) failed <", true, IPPROTO_TCP, TCP_NODELAY},
      {"getsockopt(level=6, opt=1) failed <", false, IPPROTO_TCP, TCP_NODELAY},
  };
  for (const Case &c : cases) {
    std::string message = MessageOf<QKSysError>([&] {
      if (c.set) {
        Bsd::SetSockOpt(fd, c.level, c.option, &value, sizeof value);
      } else {
        Bsd::GetSockOpt(fd, c.level, c.option, &value, &length);
      }
    });
    EXPECT_EQ(message.rfind(c.prefix, 0), 0u) << message;
  }
}

TEST_F(BsdTest, NoSigPipeIsAcceptedAndReadsBackAsSet) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  int on = 1;
  EXPECT_EQ(Bsd::SetSockOpt(fds[0], SOL_SOCKET, Bsd::kSoNoSigPipe, &on, sizeof on), 0);
  int value = 0;
  socklen_t length = sizeof value;
  EXPECT_EQ(Bsd::GetSockOpt(fds[0], SOL_SOCKET, Bsd::kSoNoSigPipe, &value, &length), 0);
  EXPECT_EQ(value, 1);
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST_F(BsdTest, SocketCalls) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  Bsd::SetSockOpt(fds[0], SOL_SOCKET, SO_RCVTIMEO, 1.25);
  double seconds = 0;
  Bsd::GetSockOpt(fds[0], SOL_SOCKET, SO_RCVTIMEO, seconds);
  EXPECT_NEAR(seconds, 1.25, kTickSlack);

  EXPECT_FALSE(Bsd::IsNonBlocking(fds[0]));
  Bsd::SetNonBlocking(fds[0], true);
  EXPECT_TRUE(Bsd::IsNonBlocking(fds[0]));
  Bsd::SetNonBlocking(fds[0], false);
  EXPECT_FALSE(Bsd::IsNonBlocking(fds[0]));

  EXPECT_FALSE(Bsd::CanRead(fds[0], 0.0));
  EXPECT_EQ(Bsd::Send(fds[1], "ab", 2, 0), 2);
  EXPECT_TRUE(Bsd::CanRead(fds[0], 1.0));
  char buffer[2];
  EXPECT_EQ(Bsd::Recv(fds[0], buffer, 2, 0), 2);

  // A send to a peer that has gone: EPIPE becomes the end of that stream.
  SignalCounter sigpipe(SIGPIPE);
  ::close(fds[0]);
  try {
    Bsd::Send(fds[1], "x", 1, 0);
    ADD_FAILURE() << "sent to a closed peer";
  } catch (QKEndOfFile &e) {
    EXPECT_EQ(e.GetChannelId(), fds[1]);
  }
  EXPECT_EQ(sigpipe.Deliveries(), 0);
  EXPECT_TRUE(Bsd::TryClose(fds[1]));
  EXPECT_FALSE(Bsd::TryClose(fds[1]));
}

double TimeoutOf(int fd, int option) {
  double seconds = -1;
  Bsd::GetSockOpt(fd, SOL_SOCKET, option, seconds);
  return seconds;
}

// The socket skips setting the time-out it already has; a descriptor put in
// by Reset must still get it, and a closed socket still fails.
TEST_F(BsdTest, SocketTimeOutReachesEveryDescriptorItHolds) {
  int first[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, first), 0);
  BsdSocket socket(first[0]);
  socket.SetTimeout(1.5);
  socket.SetTimeout(1.5);
  EXPECT_NEAR(TimeoutOf(first[0], SO_SNDTIMEO), 1.5, kTickSlack);
  EXPECT_NEAR(TimeoutOf(first[0], SO_RCVTIMEO), 1.5, kTickSlack);
  socket.SetTimeout(0.0);
  EXPECT_EQ(TimeoutOf(first[0], SO_RCVTIMEO), 0.0);

  // The same socket under a new number, its time-out cleared behind the
  // holder's back: the holder cannot know what the new descriptor has.
  socket.SetTimeout(1.5);
  const timeval none = {};
  ASSERT_EQ(::setsockopt(first[0], SOL_SOCKET, SO_RCVTIMEO, &none, sizeof none), 0);
  socket.Reset(::dup(first[0]));  // closes first[0]
  socket.SetTimeout(1.5);
  EXPECT_NEAR(TimeoutOf(socket.Get(), SO_RCVTIMEO), 1.5, kTickSlack);

  socket.Close();
  try {
    socket.SetTimeout(1.5);
    ADD_FAILURE() << "a closed socket took a time-out";
  } catch (QKSysError &e) {
    EXPECT_EQ(e.Code(), EBADF);
  }
  ::close(first[1]);
}

// What a Recv on a socket with nothing to read does, by how the descriptor
// was set up: a blocking one waits for its receive time-out, if any, and a
// non-blocking one fails at once, both with EAGAIN; input that comes while
// it waits is read, and the peer's close reads as 0. Each Recv runs on a
// thread of its own, so a Recv that waits too long fails the case instead of
// hanging the test (shutting the socket down then ends it).
TEST_F(BsdTest, RecvWithNothingToReadWaitsAsTheDescriptorSays) {
  enum class Then { kNothing, kSend, kClose };
  struct Case {
    const char *name;
    bool nonBlocking;
    double timeout;  // SO_RCVTIMEO, 0 for none
    Then then;       // what the peer does once the Recv waits
    int expected;    // bytes read, or -1 for EAGAIN
  };
  const Case cases[] = {
      {"time-out, nothing comes", false, 0.05, Then::kNothing, -1},
      {"non-blocking, nothing there", true, 0.0, Then::kNothing, -1},
      {"non-blocking, time-out set", true, 5.0, Then::kNothing, -1},
      {"no time-out, input comes", false, 0.0, Then::kSend, 2},
      {"time-out, input comes", false, 30.0, Then::kSend, 2},
      {"no time-out, the peer closes", false, 0.0, Then::kClose, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    if (c.timeout > 0) Bsd::SetSockOpt(fds[0], SOL_SOCKET, SO_RCVTIMEO, c.timeout);
    if (c.nonBlocking) Bsd::SetNonBlocking(fds[0], true);
    std::atomic<bool> done{false};
    std::future<int> result = std::async(std::launch::async, [&] {
      char buffer[8];
      int n = -2;
      try {
        n = Bsd::Recv(fds[0], buffer, sizeof buffer, 0);
      } catch (QKSysError &e) {
        n = e.Code() == EAGAIN || e.Code() == EWOULDBLOCK ? -1 : -3;
      }
      done = true;
      return n;
    });
    if (c.then == Then::kSend) {
      EXPECT_EQ(Bsd::Send(fds[1], "ab", 2, 0), 2);
    } else if (c.then == Then::kClose) {
      ::close(fds[1]);
      fds[1] = -1;
    }
    const bool ended = qkfoundation::testsupport::Eventually([&] { return done.load(); },
                                                              std::chrono::seconds(10));
    EXPECT_TRUE(ended) << "the Recv still waits";
    if (!ended) ::shutdown(fds[0], SHUT_RDWR);
    EXPECT_EQ(result.get(), c.expected);
    ::close(fds[0]);
    if (fds[1] >= 0) ::close(fds[1]);
  }
}

long OwnVoluntarySwitches() {
  rusage usage = {};
  ::getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_nvcsw;
}

// The scheduling state of thread `tid` of this process ('S' while it sleeps).
char ThreadState(long tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}

// A host sends its request and waits in Recv for the reply; when the other
// end reads the request, the waiting thread must sleep on: it wakes once, for
// the reply. (A thread blocked in recv itself is woken by that read too, and
// sleeps again.)
TEST_F(BsdTest, RecvWaitingForAReplySleepsWhileThePeerReadsTheRequest) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  std::atomic<long> tid{0};
  std::future<long> switches = std::async(std::launch::async, [&] {
    EXPECT_EQ(Bsd::Send(fds[0], "q", 1, 0), 1);
    char reply[1];
    const long before = OwnVoluntarySwitches();
    tid = ::syscall(SYS_gettid);
    EXPECT_EQ(Bsd::Recv(fds[0], reply, 1, 0), 1);
    return OwnVoluntarySwitches() - before;
  });
  ASSERT_TRUE(qkfoundation::testsupport::Eventually(
      [&] { return tid.load() != 0 && ThreadState(tid.load()) == 'S'; }));
  char request[1];
  EXPECT_EQ(::recv(fds[1], request, 1, 0), 1);
  // A thread woken by that read sleeps again, and counts that.
  std::this_thread::yield();
  EXPECT_EQ(::send(fds[1], "r", 1, MSG_NOSIGNAL), 1);
  EXPECT_EQ(switches.get(), 1);
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST_F(BsdTest, PeerNameOfAnUnconnectedSocketIsFalse) {
  int fd = Bsd::Socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_storage address;
  socklen_t length = sizeof address;
  EXPECT_FALSE(Bsd::GetPeerName(fd, reinterpret_cast<sockaddr *>(&address), &length));
  Bsd::Close(fd);
  EXPECT_THROW(Bsd::Close(fd), QKSysError);
}

TEST_F(BsdTest, ResolverFailuresNameNodeAndService) {
  addrinfo hints = {};
  hints.ai_socktype = SOCK_STREAM;
  std::string message =
      MessageOf<QKSysError>([&] { Bsd::FreeAddrInfo(Bsd::GetAddrInfo("", "80", &hints)); });
  EXPECT_EQ(message.rfind("getaddrinfo('', '80') failed", 0), 0u) << message;
  addrinfo *list = Bsd::GetAddrInfo("127.0.0.1", "80", &hints);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->ai_family, AF_INET);
  Bsd::FreeAddrInfo(list);
  Bsd::FreeAddrInfo(nullptr);
}

TEST_F(BsdTest, ThrowFormsChooseTheErrorByCode) {
  try {
    Bsd::Throw("recv", ECONNRESET);
    ADD_FAILURE() << "nothing thrown";
  } catch (QKSysError &e) {
    EXPECT_EQ(e.Code(), ECONNRESET);
    EXPECT_EQ(Utf8(e.What()).rfind("recv() failed <" + std::to_string(ECONNRESET) + ": ", 0), 0u);
  }
  EXPECT_EQ(MessageOf<QKFileNotFound>([] { Bsd::Throw(ENOENT, "open('%s') failed", "x"); }),
            "open('x') failed <2: No such file or directory>");
  // A format the formatter refuses: its own exception comes out.
  EXPECT_EQ(MessageOf<QKIllegalArgument>([] { Bsd::Throw(EINVAL, "%y"); }), "Invalid format spec");
}

TEST_F(BsdTest, AddressRecords) {
  in_addr loopback = {htonl(INADDR_LOOPBACK)};
  sockaddr_in v4 = Bsd::IPv4Addr(loopback, 65535);
  EXPECT_EQ(v4.sin_family, AF_INET);
  EXPECT_EQ(ntohs(v4.sin_port), 65535);
  EXPECT_EQ(v4.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
  sockaddr_in6 v6 = Bsd::IPv6Addr(in6addr_loopback, 1);
  EXPECT_EQ(v6.sin6_family, AF_INET6);
  EXPECT_EQ(ntohs(v6.sin6_port), 1);
  EXPECT_EQ(v6.sin6_flowinfo, 0u);
  EXPECT_EQ(v6.sin6_scope_id, 0u);
}

TEST_F(BsdTest, AnonymousPipeCarriesBytesOneWay) {
  int before = OpenDescriptorCount();
  {
    IQKPipe *pipe = IQKPipe::Pipe();
    ASSERT_EQ(pipe->WriteChannel()->Write("one way", 7), 7u);
    char buffer[7];
    pipe->ReadChannel()->ReadFully(buffer, 7);
    EXPECT_EQ(std::string(buffer, 7), "one way");
    SignalCounter sigpipe(SIGPIPE);
    EXPECT_THROW(pipe->ReadChannel()->Write("x", 1), IQKException);
    EXPECT_EQ(sigpipe.Deliveries(), 0);
    pipe->ReadChannel()->Close();
    pipe->WriteChannel()->Close();
  }
  EXPECT_EQ(OpenDescriptorCount(), before);
}

}  // namespace
}  // namespace nettest
