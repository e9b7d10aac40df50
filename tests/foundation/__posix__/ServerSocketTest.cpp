// What a server of local sockets looks at and sets: the file at its path,
// the user of an accepted peer, a bound on sends.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "ForkedChild.h"
#include "NetTestSupport.h"
#include "__posix__/QKAcceptedSocket.h"
#include "__posix__/QKSocketFile.h"
#include "system/QKSysError.h"

namespace nettest {
namespace {

using qkfoundation::posix::QKInspectSocketFile;
using qkfoundation::posix::QKSocketFileKind;
using qkfoundation::testsupport::ForkedChild;

class ServerSocketTest : public IoTest {
 protected:
  // Keeps test files under dir_, so names used by different tests cannot meet as long as IoTest
  // gives each test its own folder.
  std::string PathOf(const std::string &name) { return dir_ / name; }
  // The time-out `option` (SO_SNDTIMEO or SO_RCVTIMEO) of `fd`, in seconds.
  static void ReadTimeout(int fd, int option, double &seconds) {
    // Starts from zero, so a field the kernel leaves alone reads as "no limit" and not as a stray
    // value.
    timeval value = {};
    socklen_t length = sizeof value;
    // A fatal assertion needs a function that returns void, which is why the result goes out
    // through `seconds`. It leaves just this helper, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    ASSERT_EQ(::getsockopt(fd, SOL_SOCKET, option, &value, &length), 0);
    // Joins the two fields: 0 s and 250000 µs give 0.25.
    seconds = value.tv_sec + value.tv_usec / 1e6;
  }
};

TEST_F(ServerSocketTest, PathIsMissingASocketOrSomethingElse) {
  EXPECT_EQ(QKInspectSocketFile(PathOf("none").c_str()), QKSocketFileKind::kMissing);
  {
    RawLocalSocket unheard(PathOf("socket"), -1);  // a socket file that nobody listens on
    ASSERT_TRUE(unheard.Ok());
  }
  // The socket object's scope has ended and the file is still expected to count as a socket of
  // this user, so the answer rests on the file and not on a listener.
  EXPECT_EQ(QKInspectSocketFile(PathOf("socket").c_str()), QKSocketFileKind::kOwnSocket);
  std::ofstream(PathOf("file")) << "x";
  EXPECT_EQ(QKInspectSocketFile(PathOf("file").c_str()), QKSocketFileKind::kNotASocket);
  ASSERT_EQ(::mkdir(PathOf("folder").c_str(), 0700), 0);
  EXPECT_EQ(QKInspectSocketFile(PathOf("folder").c_str()), QKSocketFileKind::kNotASocket);
  // A link is not followed, not even to a socket.
  ASSERT_EQ(::symlink(PathOf("socket").c_str(), PathOf("link").c_str()), 0);
  EXPECT_EQ(QKInspectSocketFile(PathOf("link").c_str()), QKSocketFileKind::kNotASocket);
  // "file" is a regular file, so a lookup below it fails with ENOTDIR. That must come out as an
  // exception and not be taken for kMissing, which stands for a free path.
  EXPECT_THROW(QKInspectSocketFile(PathOf("file/below").c_str()), qkfoundation::system::QKSysError);
  // Giving a file away needs root. The step comes last because afterwards the socket file no
  // longer belongs to this user, which the checks above rely on.
  if (::geteuid() == 0) {
    ASSERT_EQ(::lchown(PathOf("socket").c_str(), ForkedChild::kNobody, ForkedChild::kNobody), 0);
    EXPECT_EQ(QKInspectSocketFile(PathOf("socket").c_str()), QKSocketFileKind::kForeignSocket);
  }
}

TEST_F(ServerSocketTest, PeerOfThisUserIsKnownAndAnotherIsNot) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  // This process made both ends of the pair, so the peer's credentials are its own.
  EXPECT_TRUE(qkfoundation::posix::QKPeerIsOwnUser(pair[0]));
  ::close(pair[0]);
  ::close(pair[1]);
  // A descriptor that cannot be queried counts as a foreign peer: the answer is false, not an
  // exception.
  EXPECT_FALSE(qkfoundation::posix::QKPeerIsOwnUser(-1));
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a process as another user";
  const std::string path = PathOf("foreign");
  // The order bind, setuid, listen matters. The bind happens while the child is still root and may
  // write to the test folder. On Linux a connecting client sees the credentials the listener had
  // at listen(), so the user must change before that call.
  ForkedChild child([&](int report) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = LocalAddress(path);
    bool ok = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
              ::setuid(ForkedChild::kNobody) == 0 && ::listen(fd, 5) == 0;
    char byte = ok ? 'L' : 'F';
    ::write(report, &byte, 1);
  });
  // The byte 'L' says the child is already listening. Connecting without waiting for it could be
  // refused.
  ASSERT_EQ(child.Report(), 'L');
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address = LocalAddress(path);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
  EXPECT_FALSE(qkfoundation::posix::QKPeerIsOwnUser(fd));
  ::close(fd);
}

TEST_F(ServerSocketTest, SendTimeoutBoundsSendsAndLeavesReceivesUnbounded) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  // A socket pair without time-outs blocks for good, so without this call the send loop below
  // would hang once the buffers are full.
  qkfoundation::posix::QKSetSendTimeout(pair[0], 0.25);
  double send = 0;
  double receive = 0;
  ASSERT_NO_FATAL_FAILURE(ReadTimeout(pair[0], SO_SNDTIMEO, send));
  ASSERT_NO_FATAL_FAILURE(ReadTimeout(pair[0], SO_RCVTIMEO, receive));
  // The kernel may keep the time-out in clock ticks, so the value read back can be rounded. The
  // zero below is exact and means no limit.
  EXPECT_NEAR(send, 0.25, kTickSlack);
  EXPECT_EQ(receive, 0);
  // A peer that reads nothing: the sends stop once the buffers are full.
  const std::vector<char> block(1 << 16, 'x');
  // Short sends still return a count of zero or more, so the loop goes on until a send fails with
  // -1 after its quarter second. MSG_NOSIGNAL would turn a broken pipe into an error instead of a
  // signal that ends the process.
  ssize_t sent = 0;
  while (sent >= 0) sent = ::send(pair[0], block.data(), block.size(), MSG_NOSIGNAL);
  EXPECT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK) << errno;
  ::close(pair[0]);
  ::close(pair[1]);
}

TEST_F(ServerSocketTest, ReceiveTimeoutBoundsReceivesAndLeavesTheSendBound) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  // The two bounds differ on purpose: if the receive call wrote the wrong option, 0.5 would read
  // back as 0.25.
  qkfoundation::posix::QKSetSendTimeout(pair[0], 0.5);
  qkfoundation::posix::QKSetReceiveTimeout(pair[0], 0.25);
  double send = 0;
  double receive = 0;
  ASSERT_NO_FATAL_FAILURE(ReadTimeout(pair[0], SO_SNDTIMEO, send));
  ASSERT_NO_FATAL_FAILURE(ReadTimeout(pair[0], SO_RCVTIMEO, receive));
  EXPECT_NEAR(send, 0.5, kTickSlack);
  EXPECT_NEAR(receive, 0.25, kTickSlack);
  // A peer that sends nothing: the receive gives up.
  char byte = 0;
  // The other end is still open and silent, so the call ends by time-out with -1. A closed peer
  // would give 0 instead.
  EXPECT_EQ(::recv(pair[0], &byte, 1, 0), -1);
  EXPECT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK) << errno;
  // Zero takes the bound away again, so receives wait without limit.
  qkfoundation::posix::QKSetReceiveTimeout(pair[0], 0);
  ASSERT_NO_FATAL_FAILURE(ReadTimeout(pair[0], SO_RCVTIMEO, receive));
  EXPECT_EQ(receive, 0);
  ::close(pair[0]);
  ::close(pair[1]);
}

}  // namespace
}  // namespace nettest
