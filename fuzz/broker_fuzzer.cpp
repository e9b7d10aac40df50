// Feeds arbitrary bytes to the broker as one client's stream after the
// opening: each value through the deserializer into the call handlers, with
// a bus of its own per input. Refusals are exceptions of the foundation or
// error replies; a crash, a leak, a hang or a large allocation is a finding.
// Polls are answered at once (no hold), and the application table names no
// program that exists, so nothing is started.
#include <cstddef>
#include <cstdint>

#include "../tests/support/MemoryChannel.h"
#include "AppTable.h"
#include "BrokerCalls.h"
#include "Bus.h"
#include "CallSession.h"
#include "ClientConnection.h"
#include "ControlAnswers.h"
#include "base/IQKAutoReleasePool.h"
#include "base/IQKException.h"
#include "ncomm/NCPoolScope.h"
#include "ncomm/NCServerStream.h"
#include "util/IQKLog.h"
#include "util/QKLog.h"

namespace {

using namespace ostrel::kestro::broker;

class FuzzSession : public CallSession {
 public:
  explicit FuzzSession(qkfoundation::ncomm::NCServerStream &stream) : stream_(stream) {}
  long ConnectionId() override { return 1; }
  WaitOutcome WaitForEvents(double) override { return WaitOutcome::kTimedOut; }
  void Reply(int code, qkfoundation::data::IQKMap *payload) override {
    stream_.Reply(code, payload);
  }
  void WakePoll() noexcept override {}

 private:
  qkfoundation::ncomm::NCServerStream &stream_;
};

const ControlAnswers &Control() {
  static const ControlAnswers control = [] {
    AppTable table;
    std::string error;
    AppTable::Parse(
        "<apps><app><specifier>com.example.App</specifier>"
        "<path>/nonexistent/kestro-fuzz/app</path></app></apps>",
        table, error);
    return ControlAnswers(table);
  }();
  return control;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  using kestro_test::MemoryChannel;
  using namespace qkfoundation;

  static const bool quiet = [] {
    util::QKLog::Default()->SetLogLevel(util::IQKLog::OFF);
    return true;
  }();
  (void)quiet;

  base::IQKAutoReleasePool *pool = base::IQKAutoReleasePool::Create();
  {
    auto in = MemoryChannel::Create(MemoryChannel::Bytes(data, data + size));
    auto out = MemoryChannel::Create();
    ncomm::NCServerStream stream(in.Get(), out.Get());
    stream.SetValueLimit(1 << 20);
    stream.SetEntryLimit(ClientConnection::kMaxRequestEntries, ClientConnection::kMaxKeyBytes);
    BusSettings settings;
    settings.hold = 0;
    settings.maxQueuedEvents = 64;
    settings.maxUnclaimedEvents = 16;
    settings.maxQueuedBytes = 1 << 20;
    settings.maxQueueBytes = 64 << 10;
    settings.maxRegistrations = 16;
    settings.maxDestinations = 16;
    Bus bus(settings);
    BrokerCalls calls(bus, Control());
    FuzzSession session(stream);
    try {
      // Every value consumes at least its 4-byte type id, so this ends, at
      // the latest with the end of the input.
      calls.Serve(stream, session);
    } catch (base::IQKException &) {
    }
  }
  pool->Dispose();
  return 0;
}
