#pragma once

// The broker as the library meets it: a child process on a private control
// identifier, reached through the request service over its control pipe.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "Eventually.h"
#include "NetTestSupport.h"
#include "PoolTest.h"
#include "TempDir.h"
#include "TextOf.h"
#include "base/IQKException.h"
#include "base/QKRef.h"
#include "data/IQKList.h"
#include "data/IQKMap.h"
#include "data/IQKMutableMap.h"
#include "data/IQKNumber.h"
#include "data/IQKString.h"
#include "duskwell/EndpointIdentifiers.h"
#include "kestro/EndPoint.h"
#include "kestro/GetEndPointsMessage.h"
#include "kestro/SuiteMessage.h"
#include "ncomm/INCChannelFactory.h"
#include "ncomm/INCRequest.h"
#include "ncomm/INCResult.h"
#include "ncomm/INCService.h"
#include "ncomm/NCPoolScope.h"

namespace brokertest {

using ostrel::kestro::api5::EndPoint;
using qkfoundation::IQKType;
using qkfoundation::base::QKRef;
using qkfoundation::data::IQKList;
using qkfoundation::data::IQKMap;
using qkfoundation::data::IQKMutableMap;
using qkfoundation::data::IQKNumber;
using qkfoundation::data::IQKString;
using qkfoundation::ncomm::INCChannelFactory;
using qkfoundation::ncomm::INCRequest;
using qkfoundation::ncomm::INCService;
using qkfoundation::ncomm::NCPoolScope;
using qkfoundation::testsupport::Eventually;
using qkfoundation::testsupport::TextOf;

inline IQKString *Str(const std::string &text) {
  return IQKString::UTF8String(text.c_str(), text.size());
}

inline std::string Text(IQKType *value) {
  auto *string = dynamic_cast<IQKString *>(value);
  return string ? string->UTF8String() : "";
}

inline bool Exists(const std::string &path) {
  return ::access(path.c_str(), F_OK) == 0;
}

inline std::string ReadFile(const std::string &path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A control identifier of this run only, whose socket is in `folder` (a
// private folder below /tmp).
inline std::string ControlIdIn(const std::string &folder) {
  static std::atomic<int> counter{0};
  EXPECT_EQ(folder.rfind("/tmp/", 0), 0u) << "the socket must be below /tmp";
  return folder.substr(5) + "/broker-" + std::to_string(++counter) + ".ctrl";
}

// Where the broker listens for `controlId`, from the naming code.
inline std::string SocketPathOf(const std::string &controlId) {
  NCPoolScope pool;
  return qkfoundation::duskwell::EndpointIdentifiers::SocketPath(Str(controlId))->UTF8String();
}

// True when something listens on the local socket at `path`.
inline bool Listening(const std::string &path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address = nettest::LocalAddress(path);
  const bool connected = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

// One broker process, our child: started with its arguments and extra
// environment variables, its standard error in a file; ended with SIGTERM
// (SIGKILL when that does not end it) and reaped with the object.
class BrokerProcess {
 public:
  BrokerProcess(const std::vector<std::string> &arguments,
                const std::vector<std::string> &environment, const std::string &stderrPath,
                int stdoutDescriptor = -1) {
    std::vector<std::string> argv = {KESTRO_BROKER_EXECUTABLE};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> envp = environment;
    for (char **variable = environ; *variable; ++variable) {
      const std::string entry = *variable;
      // The test's own settings win; the caller's KESTRO_BROKER_* stay out.
      if (entry.rfind("KESTRO_BROKER_", 0) != 0) envp.push_back(entry);
    }
    std::vector<char *> args;
    for (std::string &text : argv) args.push_back(&text[0]);
    args.push_back(nullptr);
    std::vector<char *> env;
    for (std::string &text : envp) env.push_back(&text[0]);
    env.push_back(nullptr);
    const int err = ::open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    pid_ = ::fork();
    if (pid_ == 0) {
      if (err >= 0) ::dup2(err, 2);
      if (stdoutDescriptor >= 0) ::dup2(stdoutDescriptor, 1);
      ::execve(args[0], args.data(), env.data());
      ::_exit(127);
    }
    if (err >= 0) ::close(err);
  }
  ~BrokerProcess() { Terminate(); }
  BrokerProcess(const BrokerProcess &) = delete;
  BrokerProcess &operator=(const BrokerProcess &) = delete;

  pid_t Pid() const { return pid_; }
  bool Running() {
    Reap(WNOHANG);
    return !reaped_;
  }
  // The exit status once the process has ended within `seconds`; -1 when it
  // has not, -2 when it was killed by a signal.
  int WaitForExit(double seconds = 30) {
    Eventually([&] { return !Running(); }, std::chrono::duration<double>(seconds));
    if (!reaped_) return -1;
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -2;
  }
  // SIGTERM, then the exit status as WaitForExit gives it.
  int Terminate() {
    if (pid_ <= 0) return -1;
    if (!Running()) return WIFEXITED(status_) ? WEXITSTATUS(status_) : -2;
    ::kill(pid_, SIGTERM);
    const int status = WaitForExit();
    if (status == -1) {
      ::kill(pid_, SIGKILL);
      Reap(0);
    }
    return status;
  }

 private:
  void Reap(int options) {
    if (reaped_ || pid_ <= 0) return;
    int status = 0;
    if (::waitpid(pid_, &status, options) == pid_) {
      status_ = status;
      reaped_ = true;
    }
  }

  pid_t pid_ = -1;
  int status_ = 0;
  bool reaped_ = false;
};

// One event of a long-poll reply.
struct Event {
  std::string type;
  std::string appId;
  std::string appVersion;
  std::string data;
  std::string extensionId;
  bool hasExtensionId = false;
};

// A long-poll reply in plain values, so that it can leave the thread that
// received it.
struct PollReply {
  bool ok = false;  // the request succeeded
  std::string failure;
  int status = -1;
  bool hasEvents = false;
  std::vector<Event> events;
};

inline PollReply ReadPollReply(IQKMap *results) {
  PollReply reply;
  reply.ok = true;
  if (auto *status = dynamic_cast<IQKNumber *>(results->Get(Str("status")))) {
    reply.status = status->IntValue();
  }
  auto *events = dynamic_cast<IQKList *>(results->Get(Str("event")));
  reply.hasEvents = events != nullptr;
  for (int i = 0; events && i < events->Count(); ++i) {
    auto *map = dynamic_cast<IQKMap *>(events->Get(i));
    if (!map) continue;
    Event event;
    event.type = Text(map->Get(Str("type")));
    event.appId = Text(map->Get(Str("appid")));
    event.appVersion = Text(map->Get(Str("appversion")));
    event.data = Text(map->Get(Str("data")));
    event.hasExtensionId = map->Get(Str("extensionid")) != nullptr;
    event.extensionId = Text(map->Get(Str("extensionid")));
    reply.events.push_back(event);
  }
  return reply;
}

// What a dispatch came back with.
struct DispatchReply {
  bool ok = false;
  std::string failure;
  int status = -1;
  std::string message;
};

// One host as the library is on the bus: a session id, an event channel, an
// application id and version, and a request service of its own to the
// broker. Every call may run on any thread; each opens its own pool.
class TestHost {
 public:
  TestHost(const std::string &path, const std::string &session, const std::string &appId,
           const std::string &channel = "kestro.test.channel")
      : path_(path), session_(session), appId_(appId), channel_(channel) {
    NCPoolScope pool;
    service_ = INCService::Service(INCChannelFactory::PipeFactory(Str(path)), 5, 0);
  }
  ~TestHost() { Close(); }
  TestHost(const TestHost &) = delete;
  TestHost &operator=(const TestHost &) = delete;

  const std::string &Session() const { return session_; }
  const std::string &AppId() const { return appId_; }
  const std::string &Channel() const { return channel_; }
  // The endpoint id the first endpoint list gave (Join).
  const std::string &EndPointId() const { return endpointId_; }

  PollReply Poll() {
    NCPoolScope pool;
    PollReply reply;
    try {
      INCRequest *request = INCRequest::Request(Str("mivo.waitforevent"));
      request->Params()->Set(Str("xwi.serviceId"), Str(channel_));
      request->Params()->Set(Str("sessionid"), Str(session_));
      request->Params()->Set(Str("appid"), Str(appId_));
      request->Params()->Set(Str("appversion"), Str("1.0"));
      request->Params()->Set(Str("libversion"), IQKNumber::Int(1));
      reply = ReadPollReply(service_->Execute(request)->Results());
    } catch (qkfoundation::base::IQKException &e) {
      reply.failure = e.What()->UTF8String();
    }
    return reply;
  }
  std::future<PollReply> PollLater() {
    return std::async(std::launch::async, [this] { return Poll(); });
  }

  DispatchReply Dispatch(const std::string &type, const std::string &data,
                         const std::string &extensionId = "") {
    NCPoolScope pool;
    DispatchReply reply;
    try {
      IQKMutableMap *event = IQKMutableMap::Map(10);
      event->Set(Str("type"), Str(type));
      event->Set(Str("scope"), IQKNumber::Int(0));
      event->Set(Str("appid"), Str(appId_));
      event->Set(Str("appversion"), Str("1.0"));
      if (!data.empty()) event->Set(Str("data"), Str(data));
      if (!extensionId.empty()) event->Set(Str("extensionid"), Str(extensionId));
      event->Set(Str("sessionid"), Str(session_));
      if (type.rfind("kestro.ControlMessage.", 0) == 0) {
        event->Set(Str("mode"), Str("asynchronous"));
      }
      event->Set(Str("libversion"), IQKNumber::Int(1));
      INCRequest *request = INCRequest::Request(Str("mivo.dispatchevent"));
      request->Params()->Set(Str("xwi.serviceId"), Str(channel_));
      request->Params()->Set(Str("event"), event);
      IQKMap *results = service_->Execute(request)->Results();
      reply.ok = true;
      if (auto *status = dynamic_cast<IQKNumber *>(results->Get(Str("status")))) {
        reply.status = status->IntValue();
      }
      reply.message = Text(results->Get(Str("message")));
    } catch (qkfoundation::base::IQKException &e) {
      reply.failure = e.What()->UTF8String();
    }
    return reply;
  }

  // The first poll: the endpoint list of the arrival names this host's
  // endpoint. Returns the other events of that reply.
  std::vector<Event> Join();

  // Drops every connection, as a host that has gone does.
  void Close() {
    NCPoolScope pool;
    if (service_) service_->Dispose(true);
  }
  // A new request service, as a host recovering from a failed pass makes.
  void Reconnect() {
    NCPoolScope pool;
    Close();
    service_ = INCService::Service(INCChannelFactory::PipeFactory(Str(path_)), 5, 0);
  }

 private:
  const std::string path_;
  const std::string session_;
  const std::string appId_;
  const std::string channel_;
  std::string endpointId_;
  QKRef<INCService> service_;
};

// An endpoint list as a host reads it.
struct EndPointList {
  bool refresh = false;
  std::string source;
  std::vector<std::string> ids;
};

inline std::string IdOf(const EndPoint &endpoint) {
  return TextOf(endpoint, &EndPoint::GetIdSize, &EndPoint::GetId);
}

inline EndPointList ReadEndPointList(const Event &event) {
  ostrel::kestro::impl::GetEndPointsMessage message;
  message.SetData(event.data.c_str());
  EndPointList list;
  list.source = IdOf(message.GetSourceEndPoint());
  std::vector<EndPoint> results(message.GetResultCount());
  message.GetResult(results.data());
  for (const EndPoint &endpoint : results) list.ids.push_back(IdOf(endpoint));
  list.refresh = event.data.find("<refreshEndPoints>true</refreshEndPoints>") != std::string::npos;
  return list;
}

inline std::vector<Event> TestHost::Join() {
  PollReply reply = Poll();
  std::vector<Event> others;
  for (const Event &event : reply.events) {
    if (event.type == "kestro.GetEndPoints" && endpointId_.empty()) {
      endpointId_ = ReadEndPointList(event).source;
    } else {
      others.push_back(event);
    }
  }
  return others;
}

// The data element of a suite message to the given endpoint ids.
inline std::string SuiteData(const std::string &payload, const std::vector<std::string> &to) {
  ostrel::kestro::api5::SuiteMessage message("kestro.SuiteMessage.test.Note");
  message.SetPayload(payload.c_str());
  std::vector<EndPoint> destinations(to.size());
  for (std::size_t i = 0; i < to.size(); ++i) destinations[i].SetId(to[i].c_str());
  message.SetDestinations(destinations.data(), destinations.size());
  return TextOf(message, &ostrel::kestro::api5::SuiteMessage::GetDataSize,
                &ostrel::kestro::api5::SuiteMessage::GetData);
}

inline std::string PayloadOf(const Event &event) {
  ostrel::kestro::api5::SuiteMessage message(event.type.c_str());
  message.SetData(event.data.c_str());
  return TextOf(message, &ostrel::kestro::api5::SuiteMessage::GetPayloadSize,
                &ostrel::kestro::api5::SuiteMessage::GetPayload);
}

// A broker on a private control identifier whose socket, lock file and log
// are in the test's private folder; every test runs inside an autorelease
// pool.
class BrokerTest : public qkfoundation::testsupport::PoolTest {
 protected:
  void TearDown() override {
    hosts_.clear();
    if (broker_) {
      EXPECT_EQ(broker_->Terminate(), 0) << Log() << "standard error:\n"
                                         << ReadFile(dir_ / "stderr");
      broker_.reset();
    }
    PoolTest::TearDown();
  }

  // Starts the broker with `arguments` after the private control
  // identifier and log, and waits until it listens. Its standard output is
  // `stdoutDescriptor` when given (a descriptor of the test's, open until
  // this returns), else the test's own.
  BrokerProcess &StartBroker(const std::vector<std::string> &arguments = {},
                             const std::vector<std::string> &environment = {},
                             int stdoutDescriptor = -1) {
    std::vector<std::string> all = {"--control-id", controlId_, "--log", LogPath()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    broker_ = std::make_unique<BrokerProcess>(all, environment, dir_ / "stderr", stdoutDescriptor);
    EXPECT_TRUE(Eventually([&] { return Listening(path_) || !broker_->Running(); }))
        << "the broker does not listen";
    EXPECT_TRUE(broker_->Running()) << Log() << ReadFile(dir_ / "stderr");
    return *broker_;
  }
  // A host on the broker; the fixture ends it.
  TestHost &Host(const std::string &appId, const std::string &channel = "kestro.test.channel") {
    hosts_.push_back(std::make_unique<TestHost>(
        path_, "session-" + std::to_string(hosts_.size() + 1), appId, channel));
    return *hosts_.back();
  }
  std::string LogPath() const { return dir_ / "broker.log"; }
  std::string Log() const { return "broker log:\n" + ReadFile(LogPath()); }

  qkfoundation::testsupport::TempDir dir_{"kestro-broker"};
  const std::string controlId_ = ControlIdIn(dir_.Path());
  const std::string path_ = SocketPathOf(controlId_);
  std::unique_ptr<BrokerProcess> broker_;

 private:
  std::vector<std::unique_ptr<TestHost>> hosts_;
};

}  // namespace brokertest
