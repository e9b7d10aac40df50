// Replies to one request: progress reports, results, errors, and every other
// ending, which must not leave replies behind for the next request.

#include <atomic>
#include <vector>

#include "NcommTestSupport.h"
#include "base/QKExceptions.h"
#include "data/IQKList.h"
#include "data/IQKMutableMap.h"
#include "data/IQKNumber.h"
#include "data/QKStringLiteral.h"
#include "ncomm/INCListener.h"
#include "ncomm/NCException.h"

namespace ncommtest {
namespace {

using kestro_test::PeerReply;
using qkfoundation::base::QKAbort;
using qkfoundation::base::QKIllegalState;
using qkfoundation::data::IQKList;
using qkfoundation::data::IQKMutableMap;
using qkfoundation::data::IQKNumber;
using qkfoundation::ncomm::INCListener;
using qkfoundation::ncomm::NCException;

class RecordingListener : public INCListener {
 public:
  struct Report {
    INCRequest *request;
    std::string task;
    double progress;
  };
  void ProgressChanged(INCRequest *request, IQKString *task, double progress) override {
    reports.push_back({request, Text(task), progress});
    if (fail) fail();
  }
  std::vector<Report> reports;
  std::function<void()> fail;
};

// {"status": 0, "call": n}, n counting the peer's calls from 1.
IQKMutableMap *Numbered(int n) {
  IQKMutableMap *results = IQKMutableMap::Map(2);
  results->Set(QK_LITERAL("status"), IQKNumber::Int(0));
  results->Set(QK_LITERAL("call"), IQKNumber::Int(n));
  return results;
}

class ResponseTest : public PeerTest {
 protected:
  // The first call gets `first`; unless that ends the request (or the
  // connection), every call is then answered with Numbered(its number), so
  // a reply read by the wrong request shows.
  void ScriptFirst(std::function<void(PeerReply &)> first, bool firstEndsRequest = false) {
    Peer().SetScript([this, first, firstEndsRequest](PeerReply &reply) {
      const int n = ++calls_;
      if (n == 1) first(reply);
      if (reply.Closing() || (n == 1 && firstEndsRequest)) return;
      reply.Result(Numbered(n));
    });
  }
  std::atomic<int> calls_{0};
};

TEST_F(ResponseTest, ProgressRepliesReachTheListenerInOrder) {
  StartPeer().SetScript([](PeerReply &reply) {
    reply.Progress("load", 0.25);
    reply.Progress(nullptr, 0.5);
    reply.Progress("save", 0.75);
    reply.Result(IQKMutableMap::Map(0)->Set(QK_LITERAL("answer"), QK_LITERAL("done")).MutableMap());
  });
  RecordingListener listener;
  INCRequest *request = INCRequest::Request(Str("abc"), Str("key"), Str("value"), nullptr);
  INCResult *result = Service()->Execute(request, listener);

  ASSERT_EQ(listener.reports.size(), 3u);
  const char *tasks[] = {"load", "(null)", "save"};
  const double values[] = {0.25, 0.5, 0.75};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(listener.reports[i].request, request);
    EXPECT_EQ(listener.reports[i].task, tasks[i]);
    EXPECT_EQ(listener.reports[i].progress, values[i]);
  }
  EXPECT_EQ(Text(result->Call()), "abc");
  EXPECT_EQ(Text(static_cast<IQKString *>(result->Results()->Get(Str("answer")))), "done");
  EXPECT_EQ(Text(static_cast<IQKString *>(Peer().Calls().at(0).params->Get(Str("key")))), "value");
}

TEST_F(ResponseTest, LongRunOfProgressRepliesDoesNotPileUp) {
  StartPeer().SetScript([](PeerReply &reply) {
    for (int i = 0; i < 500; ++i) reply.Progress("step", i / 500.0);
    reply.Status(0);
  });
  std::vector<int32_t> pooled;
  RecordingListener listener;
  listener.fail = [&pooled] { pooled.push_back(qkfoundation::base::IQKAutoReleasePool::Count()); };
  Service()->Execute(INCRequest::Request(Str("abc")), listener);
  ASSERT_EQ(pooled.size(), 500u);
  EXPECT_EQ(pooled.front(), pooled.back());
}

struct ErrorCase {
  const char *reason;  // sent; null leaves the key out
  const char *why;
  const char *expectedReason;
  const char *expectedMessage;
};

class ErrorReplyTest : public ResponseTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ErrorReplyTest, ThrowsNCExceptionAndKeepsTheConnection) {
  const ErrorCase &c = GetParam();
  StartPeer();
  ScriptFirst([c](PeerReply &reply) { reply.Error(c.reason, c.why); }, true);
  INCService *service = Service();
  try {
    service->Execute(INCRequest::Request(Str("abc")));
    ADD_FAILURE() << "no NCException";
  } catch (NCException &e) {
    EXPECT_EQ(Text(e.ReasonCode()), c.expectedReason);
    EXPECT_EQ(Text(e.What()), c.expectedMessage);
  }
  INCResult *next = service->Execute(INCRequest::Request(Str("next")));
  EXPECT_EQ(IntEntry(next->Results(), "call"), 2);
  EXPECT_EQ(CallConnections(), (std::vector<int>{0, 0}));
}

INSTANTIATE_TEST_SUITE_P(Errors, ErrorReplyTest,
                         ::testing::Values(ErrorCase{nullptr, nullptr, "kUnknown", ""},
                                           ErrorCase{"kBusy", "try later", "kBusy", "try later"}));

struct EndingCase {
  const char *name;
  std::function<void(PeerReply &)> first;  // what the first request gets
  const char *messagePrefix;
};

void PrintTo(const EndingCase &c, std::ostream *out) {
  *out << c.name;
}

class DroppedConnectionTest : public ResponseTest,
                              public ::testing::WithParamInterface<EndingCase> {};

// Whatever else the peer still sends for the first request, the second one
// reads its own reply: the connection of a request that did not end on a
// well-formed final reply is not reused.
TEST_P(DroppedConnectionTest, NextRequestGetsItsOwnReplyOnANewConnection) {
  const EndingCase &c = GetParam();
  StartPeer();
  ScriptFirst(c.first);
  INCService *service = Service();
  const std::string message =
      MessageOf([&] { service->Execute(INCRequest::Request(Str("first"))); });
  EXPECT_EQ(message.rfind(c.messagePrefix, 0), 0u) << message;

  INCResult *next = service->Execute(INCRequest::Request(Str("second")));
  EXPECT_EQ(IntEntry(next->Results(), "call"), 2);
  EXPECT_EQ(CallConnections(), (std::vector<int>{0, 1}));
  EXPECT_TRUE(Peer().WaitForEnded(1));
}

IQKType *Pair(IQKType *code, IQKType *payload) {
  IQKType *items[] = {code, payload};
  return IQKList::List(2, items);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, DroppedConnectionTest,
    ::testing::Values(
        EndingCase{"progress without value, then a stale result",
                   [](PeerReply &r) { r.ProgressWithoutValue(); }, "Bad response ("},
        EndingCase{"progress whose task is a number",
                   [](PeerReply &r) {
                     r.Send(Pair(IQKNumber::Int(2),
                                 IQKMutableMap::Map(0)
                                     ->Set(QK_LITERAL("taskname"), IQKNumber::Int(1))
                                     .Set(QK_LITERAL("progress"), IQKNumber::Double(0.5))
                                     .MutableMap()));
                   },
                   "Bad response ("},
        EndingCase{"unknown code", [](PeerReply &r) { r.UnknownCode(3); },
                   "Unknown response format: "},
        EndingCase{"error whose reason is a number",
                   [](PeerReply &r) {
                     r.Send(Pair(IQKNumber::Int(1),
                                 IQKMutableMap::Map(0)
                                     ->Set(QK_LITERAL("errReason"), IQKNumber::Int(5))
                                     .MutableMap()));
                   },
                   "Bad response ("},
        EndingCase{"a map, not a list", [](PeerReply &r) { r.Send(IQKMutableMap::Map(0)); },
                   "Bad response ("},
        EndingCase{"a list of one",
                   [](PeerReply &r) { r.Send(IQKList::ListWithArgs(IQKNumber::Int(0), nullptr)); },
                   "Index out of bounds 1  [0:1]"},
        EndingCase{"close in the middle of a reply", [](PeerReply &r) { r.CloseMidReply(); },
                   "<End Of File>"},
        EndingCase{"hostile string length", [](PeerReply &r) { r.HostileLength(); },
                   "<End Of File>"}));

struct ListenerCase {
  const char *name;
  std::function<void()> fail;
  bool closedWithNull;  // false: the channel was closed at once
};

void PrintTo(const ListenerCase &c, std::ostream *out) {
  *out << c.name;
}

class ListenerFailureTest : public ResponseTest,
                            public ::testing::WithParamInterface<ListenerCase> {};

TEST_P(ListenerFailureTest, ExceptionPassesAndTheConnectionIsDropped) {
  const ListenerCase &c = GetParam();
  StartPeer();
  ScriptFirst([](PeerReply &r) { r.Progress("step", 0.5); });
  INCService *service = Service();
  RecordingListener listener;
  listener.fail = c.fail;
  EXPECT_EQ(MessageOf([&] { service->Execute(INCRequest::Request(Str("first")), listener); }),
            "stop");
  EXPECT_EQ(IntEntry(service->Execute(INCRequest::Request(Str("second")))->Results(), "call"), 2);
  EXPECT_EQ(CallConnections(), (std::vector<int>{0, 1}));
  ASSERT_TRUE(Peer().WaitForEnded(1));
  EXPECT_EQ(Peer().Connections()[0].closedWithNull, c.closedWithNull);
}

INSTANTIATE_TEST_SUITE_P(
    Listener, ListenerFailureTest,
    ::testing::Values(ListenerCase{"abort", [] { QKAbort::Throw("stop"); }, false},
                      ListenerCase{"other", [] { QKIllegalState::Throw("stop"); }, true}));

}  // namespace
}  // namespace ncommtest
