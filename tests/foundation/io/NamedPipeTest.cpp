// Named pipes and pipe servers on real local sockets in a private directory.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include "ForkedChild.h"
#include "__linux__/QKCancelEvent.h"
#include "NetTestSupport.h"
#include "base/IQKException.h"
#include "base/QKExceptions.h"
#include "data/IQKString.h"
#include "io/IQKNamedPipe.h"
#include "io/IQKPipeServer.h"
#include "io/QKEndOfFile.h"
#include "io/QKFileErrors.h"
#include "io/QKTimeOut.h"
#include "system/QKSysError.h"

namespace nettest {
namespace {

using qkfoundation::base::IQKException;
using qkfoundation::base::QKException;
using qkfoundation::base::QKIllegalArgument;
using qkfoundation::base::QKNotYetImplemented;
using qkfoundation::base::QKNullPtr;
using qkfoundation::data::IQKString;
using qkfoundation::io::IQKNamedPipe;
using qkfoundation::io::IQKPipeServer;
using qkfoundation::io::QKEndOfFile;
using qkfoundation::io::QKFileNotFound;
using qkfoundation::io::QKTimeOut;
using qkfoundation::posix::QKCancelEvent;
using qkfoundation::system::QKAccessDenied;
using qkfoundation::system::QKSysError;
using qkfoundation::testsupport::ForkedChild;

// Runs named pipes and pipe servers over real local sockets: a server binds a socket file, a
// client connects to its path, and Accept yields the peer end. The first tests cover names and
// refused connections, then come traffic, time-outs and closing from another thread, and finally
// the server's file and peers of other users. Many tests compare the number of open descriptors
// before and after a failure to catch leaks. Calls that might block run on a second thread and are
// awaited through Ends, so that a hang is reported as a failed assertion.
constexpr auto kReadWrite = IQKNamedPipe::kModeReadWrite;

class NamedPipeTest : public IoTest {
 protected:
  std::string PathOf(const std::string &name) { return dir_ / name; }
  IQKString *Name(const std::string &name) { return Str(PathOf(name)); }
  // A path of exactly `length` bytes inside the private directory; empty
  // when the directory's own path leaves no room.
  std::string PathOfLength(std::size_t length) {
    // The rest is filled up to the exact length: with a prefix of 21 bytes, a length of 103 adds
    // 82 letters.
    std::string prefix = dir_.Path() + "/";
    // Equality is refused too, since nothing would be left for the file name and the path would
    // mean the directory.
    if (prefix.size() >= length) return std::string();
    return prefix + std::string(length - prefix.size(), 'p');
  }
  IQKNamedPipe *Connect(const std::string &name) {
    return IQKNamedPipe::StreamPipe(Name(name), kReadWrite, 0, 0);
  }
  static bool Exists(const std::string &path) {
    struct stat status;
    // lstat looks at the directory entry itself, so a socket file counts as existing even when no
    // server listens on it.
    return ::lstat(path.c_str(), &status) == 0;
  }
};

// --- names and connection failures --------------------------------------

struct NameCase {
  const char *label;
  std::size_t length;  // bytes of the whole path
  bool accepted;
};

class PipeNameTest : public NamedPipeTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(PipeNameTest, PathLimitIs103BytesAndNothingStaysOpen) {
  const NameCase &c = GetParam();
  std::string path = PathOfLength(c.length);
  if (path.empty()) GTEST_SKIP() << "temporary directory path too long";
  // Counted before either branch and compared at the end, so accepted and refused names alike must
  // give back their descriptors.
  int before = OpenDescriptorCount();
  if (c.accepted) {
    // The server has to exist first. sun_path holds 108 bytes on Linux, so the limit of 103 is the
    // library's own and not the kernel's.
    IQKPipeServer *server = IQKPipeServer::StreamServer(Str(path));
    // The connection succeeds without an Accept because it waits in the server's listen queue.
    IQKNamedPipe *pipe = IQKNamedPipe::StreamPipe(Str(path), kReadWrite, 0, 0);
    EXPECT_GE(pipe->OSHandle(), 0);
    EXPECT_EQ(Utf8(pipe->Name()), path);
    pipe->Close();
    server->Close();
  } else {
    std::string expected = "Invalid Unix Socket name: " + path;
    EXPECT_EQ(
        MessageOf<QKException>([&] { IQKNamedPipe::StreamPipe(Str(path), kReadWrite, 0, 0); }),
        expected);
    EXPECT_EQ(MessageOf<QKException>([&] { IQKPipeServer::StreamServer(Str(path)); }), expected);
    // The name must be refused before anything is bound; no socket file may be left behind.
    EXPECT_FALSE(Exists(path));
  }
  EXPECT_EQ(OpenDescriptorCount(), before);
}

INSTANTIATE_TEST_SUITE_P(Limits, PipeNameTest,
                         ::testing::Values(NameCase{"fits", 103, true},
                                           NameCase{"one_byte_too_long", 104, false}),
                         [](const auto &info) { return std::string(info.param.label); });

TEST_F(NamedPipeTest, EmptyNamesAndEmbeddedNulsAreRefused) {
  // Linux would read "" as an abstract socket name, and U+0000 would cut
  // the path short.
  std::string withNul = PathOf("a") + std::string(1, '\0') + "b";
  for (const std::string &name : {std::string(), withNul}) {
    IQKString *text = Str(name);
    EXPECT_THROW(IQKNamedPipe::StreamPipe(text, kReadWrite, 0, 0), QKException);
    EXPECT_THROW(IQKPipeServer::StreamServer(text), QKException);
  }
  // Had the name been cut at the zero, the server would have bound a file called "a".
  EXPECT_FALSE(Exists(PathOf("a")));
}

TEST_F(NamedPipeTest, NullNamesThrowNullPtr) {
  EXPECT_THROW(IQKNamedPipe::StreamPipe(nullptr, kReadWrite, 0, 0), QKNullPtr);
  EXPECT_THROW(IQKPipeServer::StreamServer(nullptr), QKNullPtr);
  EXPECT_THROW(IQKPipeServer::StreamServer(nullptr, 0, 0), QKNullPtr);
}

enum class Target { Missing, StaleFile };

// `code` is the errno expected from the connection: ENOENT with no file at the path, ECONNREFUSED
// with a socket file that nobody listens on.
struct RefusalCase {
  const char *label;
  Target target;
  int code;
};

class PipeRefusalTest : public NamedPipeTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(PipeRefusalTest, FailsWithTheSystemErrorAndLeavesNothingOpen) {
  const RefusalCase &c = GetParam();
  std::string path = PathOf("sock");
  if (c.target == Target::StaleFile) {
    RawLocalSocket gone(path, 5);  // its server goes, its file stays
    ASSERT_TRUE(gone.Ok());
  }
  // Taken after the stale server's descriptor is gone, so that the difference comes from Connect
  // alone.
  int before = OpenDescriptorCount();
  try {
    Connect("sock");
    ADD_FAILURE() << "connected";
  } catch (QKSysError &e) {
    EXPECT_EQ(e.Code(), c.code);
    // Checks both directions: ENOENT must arrive as QKFileNotFound, and ECONNREFUSED must not.
    EXPECT_EQ(c.code == ENOENT, dynamic_cast<QKFileNotFound *>(&e) != nullptr);
    EXPECT_EQ(Utf8(e.What()).rfind("connect(" + path + ") failed <", 0), 0u) << Utf8(e.What());
  }
  EXPECT_EQ(OpenDescriptorCount(), before);
}

INSTANTIATE_TEST_SUITE_P(Targets, PipeRefusalTest,
                         ::testing::Values(RefusalCase{"no_socket_file", Target::Missing, ENOENT},
                                           RefusalCase{"stale_socket_file", Target::StaleFile,
                                                       ECONNREFUSED}),
                         [](const auto &info) { return std::string(info.param.label); });

TEST_F(NamedPipeTest, ConnectToAFullListenQueueIsBounded) {
  // Linux would wait until the server accepts; the pipe gives up instead.
  RawLocalSocket busy(PathOf("busy"), 0);
  ASSERT_TRUE(busy.Ok());
  IQKNamedPipe *queued = Connect("busy");  // backlog 0 still queues one
  int before = OpenDescriptorCount();
  // The attempt runs on its own thread because a connection that waits for room would otherwise
  // hang the test itself. The value 0 stands for an unexpected success.
  auto attempt = OnThread([&] {
    try {
      Connect("busy");
      return 0;
    } catch (QKSysError &e) {
      return e.Code();
    }
  });
  ASSERT_TRUE(Ends(attempt));
  // EAGAIN is what Linux gives a non-blocking connect to a local socket whose queue is full.
  EXPECT_EQ(attempt.get(), EAGAIN);
  EXPECT_EQ(OpenDescriptorCount(), before);
  queued->Close();
}

// A cancel that was set ends the wait for room in a full queue at once,
// leaving nothing open; a connect that need not wait is not affected.
TEST_F(NamedPipeTest, CancelEndsOnlyAConnectThatWaits) {
  RawLocalSocket busy(PathOf("busy"), 0);
  RawLocalSocket open(PathOf("open"), 5);
  ASSERT_TRUE(busy.Ok() && open.Ok());
  IQKNamedPipe *queued = Connect("busy");
  QKCancelEvent cancel;
  // Set before the connection starts, so the test needs no timing: the cancel is already pending
  // when the wait begins.
  cancel.Set();
  const int before = OpenDescriptorCount();
  try {
    IQKNamedPipe::StreamPipe(Name("busy"), kReadWrite, 0, 0, &cancel);
    ADD_FAILURE() << "connected";
  } catch (QKSysError &e) {
    // ECANCELED, and not the EAGAIN of the test above, shows that the event ended the wait and not
    // the pipe's own limit.
    EXPECT_EQ(e.Code(), ECANCELED);
    EXPECT_EQ(Utf8(e.What()).rfind("connect(" + PathOf("busy") + ") failed <", 0), 0u)
        << Utf8(e.What());
  }
  EXPECT_EQ(OpenDescriptorCount(), before);
  // The event is still set, but this queue has room, so the connection completes without a wait
  // and the cancel has no say.
  IQKNamedPipe *pipe = IQKNamedPipe::StreamPipe(Name("open"), kReadWrite, 0, 0, &cancel);
  ASSERT_NE(pipe, nullptr);
  pipe->Close();
  queued->Close();
}

// --- reading, writing and time-outs --------------------------------------

class ConnectedPipeTest : public NamedPipeTest {
 protected:
  // The order lets one thread do it all. The server must listen before the client connects, and
  // the connection is then already queued when Accept is called; calling Accept first would block
  // with nobody left to connect.
  void SetUp() override {
    NamedPipeTest::SetUp();
    server_ = IQKPipeServer::StreamServer(Name("s"));
    client_ = Connect("s");
    peer_ = server_->Accept();
  }
  // Plain pointers that the fixture does not release; tests may close an end, but must not delete
  // it.
  IQKPipeServer *server_ = nullptr;
  IQKNamedPipe *client_ = nullptr;
  IQKNamedPipe *peer_ = nullptr;
};

TEST_F(ConnectedPipeTest, BytesTravelBothWays) {
  ASSERT_EQ(client_->Write("hello", 5), 5u);
  char buffer[8] = {};
  peer_->ReadFully(buffer, 5);
  EXPECT_EQ(std::string(buffer, 5), "hello");
  ASSERT_EQ(peer_->Write("back", 4), 4u);
  client_->ReadFully(buffer, 4);
  EXPECT_EQ(std::string(buffer, 4), "back");
  // The accepted end reports the server's path as its own name.
  EXPECT_EQ(Utf8(peer_->Name()), Utf8(server_->Name()));
  EXPECT_EQ(Utf8(server_->Name()), PathOf("s"));
  // A pipe's channel id is its descriptor number.
  EXPECT_EQ(client_->GetChannelId(), client_->OSHandle());
}

TEST_F(ConnectedPipeTest, TimeOutClosesThePipe) {
  EXPECT_EQ(client_->SetTimeout(0.2), client_);
  EXPECT_NEAR(client_->GetTimeout(), 0.2, kTickSlack);
  char byte;
  EXPECT_EQ(MessageOf<QKTimeOut>([&] { client_->Read(&byte, 1); }), "Pipe operation timed out");
  // A time-out does more than fail the one call: it closes the pipe, so the handle is -1
  // afterwards.
  EXPECT_EQ(client_->OSHandle(), -1);
  try {
    client_->Read(&byte, 1);
    ADD_FAILURE() << "read on a closed pipe";
  } catch (QKSysError &e) {
    // A later read reports EBADF at once and does not wait for a second time-out.
    EXPECT_EQ(e.Code(), EBADF);
  }
}

TEST_F(ConnectedPipeTest, NegativeTimeOutIsRefusedAndChangesNothing) {
  client_->SetTimeout(2.5);
  EXPECT_EQ(MessageOf<QKIllegalArgument>([&] { client_->SetTimeout(-1.0); }), "timeout < 0");
  // The refused value must not have replaced the earlier 2.5.
  EXPECT_NEAR(client_->GetTimeout(), 2.5, kTickSlack);
  client_->SetTimeout(0.0);
  // Zero is a valid setting and is read back exactly, with no tolerance.
  EXPECT_EQ(client_->GetTimeout(), 0.0);
}

TEST_F(ConnectedPipeTest, WriteAfterThePeerClosedIsEndOfFileWithoutSignal) {
  SignalCounter sigpipe(SIGPIPE);
  peer_->Close();
  // Noted before the writes, so that the comparison does not depend on whether the failure leaves
  // the pipe open.
  int fd = client_->OSHandle();
  try {
    // The failure need not come with the first byte; 100 tries bound the loop if it never comes.
    for (int i = 0; i < 100; ++i) client_->Write("x", 1);
    ADD_FAILURE() << "writes kept succeeding";
  } catch (QKEndOfFile &e) {
    EXPECT_EQ(e.GetChannelId(), fd);
  }
  // Without the counter, a signal that was raised and then handled or ignored would go unnoticed.
  EXPECT_EQ(sigpipe.Deliveries(), 0);
}

TEST_F(ConnectedPipeTest, ReadAfterThePeerClosedIsTheEnd) {
  peer_->Close();
  char byte;
  // Read reports the end as 0 bytes, whereas ReadFully throws, as it can't deliver the byte it was
  // asked for.
  EXPECT_EQ(client_->Read(&byte, 1), 0u);
  try {
    client_->ReadFully(&byte, 1);
    ADD_FAILURE() << "no end of file";
  } catch (QKEndOfFile &e) {
    EXPECT_EQ(Utf8(e.What()), "<End Of File>");
    EXPECT_EQ(e.GetChannelId(), client_->OSHandle());
  }
}

TEST_F(ConnectedPipeTest, BufferSizesAreSetAndReadBack) {
  // Linux reports double what was set: no equality.
  EXPECT_EQ(client_->SendBufferSize(65536), client_);
  EXPECT_EQ(client_->ReceiveBufferSize(65536), client_);
  EXPECT_GE(client_->SendBufferSize(), 65536);
  EXPECT_GE(client_->ReceiveBufferSize(), 65536);
  // No Accept is needed for this second client: the sizes belong to its own socket, which is
  // connected as soon as it is queued.
  IQKNamedPipe *sized = IQKNamedPipe::StreamPipe(Name("s"), kReadWrite, 32768, 32768);
  EXPECT_GE(sized->SendBufferSize(), 32768);
  EXPECT_GE(sized->ReceiveBufferSize(), 32768);
}

enum class Blocked { Read, Write };

class PipeCloseTest : public ConnectedPipeTest, public ::testing::WithParamInterface<Blocked> {};

TEST_P(PipeCloseTest, CloseFromAnotherThreadEndsABlockedCall) {
  // The number is kept because the handle reads -1 once closed, and the last check needs the real
  // descriptor.
  int fd = client_->OSHandle();
  auto blocked = BlockedCall([&] {
    if (GetParam() == Blocked::Read) {
      char byte;
      return client_->Read(&byte, 1) == 0;
    }
    // The peer doesn't read, so the writes succeed until the socket buffers fill, and then one
    // blocks. The loop has no exit of its own; only an exception can end it.
    std::string chunk(65536, 'x');
    for (;;) client_->Write(chunk.data(), chunk.size());  // until the buffers are full
  });
  // Gives the other thread time to get into the blocking call, so that Close meets a call in
  // progress.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  client_->Close();
  ASSERT_TRUE(Ends(blocked)) << "the blocked call did not return";
  EXPECT_TRUE(blocked.get());
  EXPECT_EQ(client_->OSHandle(), -1);
  // Waking the blocked call is not enough; the descriptor itself must be gone from the process.
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << "the descriptor was not closed";
}

INSTANTIATE_TEST_SUITE_P(Calls, PipeCloseTest, ::testing::Values(Blocked::Read, Blocked::Write),
                         [](const auto &info) {
                           return std::string(info.param == Blocked::Read ? "Read" : "Write");
                         });

// The parameter is the time-out. 0.0 covers reads without a limit and 30.0 reads with a deadline,
// far enough off not to expire during the test.
class PipeSignalTest : public ConnectedPipeTest, public ::testing::WithParamInterface<double> {};

TEST_P(PipeSignalTest, SignalsDuringABlockedReadDoNotEndIt) {
  SignalCounter usr1(SIGUSR1);
  client_->SetTimeout(GetParam());
  // The promise passes the reader's thread id out, so that the signals can be aimed at that thread
  // and not at the process.
  std::promise<pthread_t> reader;
  auto read = OnThread([&] {
    reader.set_value(::pthread_self());
    char buffer[5];
    client_->ReadFully(buffer, 5);
    return std::string(buffer, 5);
  });
  // Blocks until the reader is running, which keeps pthread_kill from using an id that is not set
  // yet.
  pthread_t thread = reader.get_future().get();
  for (int i = 0; i < 5; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ::pthread_kill(thread, SIGUSR1);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  // The bytes are sent only after the signals, so the read had nothing to return while they
  // arrived.
  peer_->Write("later", 5);
  ASSERT_TRUE(Ends(read));
  EXPECT_EQ(read.get(), "later");
  // Five signals are sent, but signals of one kind can merge while pending, so the exact number is
  // not asserted.
  EXPECT_GT(usr1.Deliveries(), 0);
}

INSTANTIATE_TEST_SUITE_P(TimeOuts, PipeSignalTest, ::testing::Values(0.0, 30.0),
                         [](const auto &info) {
                           return std::string(info.param == 0.0 ? "none" : "thirty_seconds");
                         });

// --- servers --------------------------------------------------------------

TEST_F(NamedPipeTest, ClosingAServerRemovesItsFileAndFreesThePath) {
  IQKPipeServer *server = IQKPipeServer::StreamServer(Name("s"));
  EXPECT_TRUE(server->IsOpen());
  EXPECT_TRUE(Exists(PathOf("s")));
  server->Close();
  EXPECT_FALSE(server->IsOpen());
  EXPECT_FALSE(Exists(PathOf("s")));
  // A second Close must do nothing harmful, even though the file is already gone.
  server->Close();
  IQKPipeServer *again = IQKPipeServer::RecreateStreamServer(Name("s"), 0, 0);
  EXPECT_TRUE(again->IsOpen());
  {
    qkfoundation::ncomm::NCPoolScope inner;
    // The result is dropped on purpose: the pool then holds the server, and its end has to remove
    // the file without a call to Close.
    IQKPipeServer::StreamServer(Name("t"));
    EXPECT_TRUE(Exists(PathOf("t")));
  }  // the last reference goes with the pool
  EXPECT_FALSE(Exists(PathOf("t")));
}

TEST_F(NamedPipeTest, AnExistingFileKeepsAServerFromBinding) {
  RawLocalSocket stale(PathOf("s"), -1);
  ASSERT_TRUE(stale.Ok());
  // Closing a socket does not remove its file, which is just the leftover this test needs.
  stale.Close();
  int before = OpenDescriptorCount();
  try {
    IQKPipeServer::StreamServer(Name("s"));
    ADD_FAILURE() << "bound over an existing file";
  } catch (QKSysError &e) {
    EXPECT_EQ(e.Code(), EADDRINUSE);
    EXPECT_EQ(Utf8(e.What()).rfind("bind(" + PathOf("s") + ") failed <", 0), 0u);
  }
  // The file was not made by the failed server, so cleaning up after the failure must leave it
  // alone.
  EXPECT_TRUE(Exists(PathOf("s")));
  EXPECT_EQ(OpenDescriptorCount(), before);
}

TEST_F(NamedPipeTest, ServerSocketIsForItsOwnUserOnly) {
  IQKPipeServer::StreamServer(Name("s"), 16384, 16384);
  struct stat status;
  ASSERT_EQ(::stat(PathOf("s").c_str(), &status), 0);
  // Connecting to a local socket on Linux needs write permission on its file, so 0600 keeps other
  // ordinary users out.
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(NamedPipeTest, NegativeServerBufferSizesAreRefused) {
  EXPECT_EQ(MessageOf<QKIllegalArgument>([&] { IQKPipeServer::StreamServer(Name("s"), -1, 0); }),
            "sendBufferSize < 0");
  EXPECT_EQ(MessageOf<QKIllegalArgument>([&] { IQKPipeServer::StreamServer(Name("s"), 0, -1); }),
            "recvBufferSize < 0");
  // The sizes are checked before anything is bound, so neither refused call leaves a file.
  EXPECT_FALSE(Exists(PathOf("s")));
}

TEST_F(NamedPipeTest, MessagePipesAreNotImplemented) {
  // The message ends with the full signature of the function, so changing a parameter or return
  // type also changes the text expected here.
  const std::string prefix = "function not implemented: ";
  EXPECT_EQ(MessageOf<QKNotYetImplemented>([&] { IQKNamedPipe::MsgPipe(Name("m")); }),
            prefix +
                "static qkfoundation::io::IQKNamedPipe *qkfoundation::io::IQKNamedPipe::MsgPipe("
                "qkfoundation::data::IQKString *)");
  EXPECT_EQ(MessageOf<QKNotYetImplemented>([&] { IQKPipeServer::MsgServer(Name("m")); }),
            prefix +
                "static qkfoundation::io::IQKPipeServer *qkfoundation::io::IQKPipeServer::"
                "MsgServer(qkfoundation::data::IQKString *)");
  EXPECT_EQ(MessageOf<QKNotYetImplemented>([&] { IQKPipeServer::MsgServer(Name("m"), 1, 1); }),
            prefix +
                "static qkfoundation::io::IQKPipeServer *qkfoundation::io::IQKPipeServer::"
                "MsgServer(qkfoundation::data::IQKString *, int, int)");
}

TEST_F(NamedPipeTest, CloseFromAnotherThreadEndsABlockedAccept) {
  IQKPipeServer *server = IQKPipeServer::StreamServer(Name("s"));
  auto accept = BlockedCall([&] {
    server->Accept();
    // Reached only if Accept returns normally, which would count as a failure, since nobody
    // connects.
    return false;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  server->Close();
  ASSERT_TRUE(Ends(accept)) << "Accept did not return";
  EXPECT_TRUE(accept.get());
  EXPECT_FALSE(Exists(PathOf("s")));
}

// --- peers of another user (needs root to be another user) ---------------

class OtherUserTest : public NamedPipeTest {
 protected:
  static constexpr uid_t kNobody = ForkedChild::kNobody;
  void SetUp() override {
    NamedPipeTest::SetUp();
    // Only root can switch to another user id, and a skip in SetUp keeps the test body from
    // running.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a process as another user";
  }
};

TEST_F(OtherUserTest, ListenerOfAnotherUserIsRefused) {
  std::string path = PathOf("foreign");
  ForkedChild child([&](int report) {
    // Bound as root in the private directory, listening as the other user:
    // the peer credentials are those of the listener.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = LocalAddress(path);
    // The order matters: binding needs root's access to the directory, and listening must follow
    // setuid because the kernel records the listener's credentials at that point.
    bool ok = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
              ::setuid(kNobody) == 0 && ::listen(fd, 5) == 0;
    char byte = ok ? 'L' : 'F';
    ::write(report, &byte, 1);
  });
  // Waiting for the report guarantees that the child is listening before the connection is tried.
  ASSERT_EQ(child.Report(), 'L');
  int before = OpenDescriptorCount();
  try {
    Connect("foreign");
    ADD_FAILURE() << "connected to another user's listener";
  } catch (QKAccessDenied &e) {
    // File permissions don't stop root, so this EACCES (13) has to come from a check of the peer's
    // user, not from the kernel's connect.
    EXPECT_EQ(e.Code(), EACCES);
    EXPECT_EQ(Utf8(e.What()).rfind("connect(" + path + ") failed <13: ", 0), 0u);
  }
  EXPECT_EQ(OpenDescriptorCount(), before);
}

TEST_F(OtherUserTest, AnotherUserCannotConnectToAServer) {
  IQKPipeServer::StreamServer(Name("s"));
  // Search permission on the directory is what makes the test meaningful: without it the
  // connection would be denied there, and the mode of the socket file would go untested.
  ASSERT_EQ(::chmod(dir_.Path().c_str(), 0711), 0);  // let the other user reach the file
  std::string path = PathOf("s");
  ForkedChild child([&](int report) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = LocalAddress(path);
    // 'F' stays if the user could not be changed; otherwise 'C' means connected, 'D' denied with
    // EACCES and 'E' any other error. Only 'D' passes, so a failed set-up can't be taken for a
    // refusal.
    char byte = 'F';
    if (::setuid(kNobody) == 0) {
      int result = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
      byte = result == 0 ? 'C' : (errno == EACCES ? 'D' : 'E');
    }
    ::write(report, &byte, 1);
  });
  EXPECT_EQ(child.Report(), 'D');
  ::chmod(dir_.Path().c_str(), 0700);
}

}  // namespace
}  // namespace nettest
