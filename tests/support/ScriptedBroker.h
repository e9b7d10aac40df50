#pragma once

// A scripted peer that answers the broker's two calls as a test tells it:
// each long poll ("mivo.waitforevent") takes the next queued answer, and
// waits (held) while none is queued; each dispatch ("mivo.dispatchevent")
// gets the reply set for it ({"status": 0} unless set). Any other call is
// answered with {"status": 0}.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ScriptedPeer.h"
#include "base/QKRef.h"

namespace qkfoundation {
namespace data {
class IQKMap;
}  // namespace data
}  // namespace qkfoundation

namespace kestro_test {

// One event of a long-poll reply; empty fields are left out of its map.
struct BrokerEvent {
  BrokerEvent(std::string type_ = "", std::string appId_ = "", std::string appVersion_ = "",
              std::string extensionId_ = "", std::string data_ = "")
      : type(std::move(type_)),
        appId(std::move(appId_)),
        appVersion(std::move(appVersion_)),
        extensionId(std::move(extensionId_)),
        data(std::move(data_)) {}

  std::string type;
  std::string appId;
  std::string appVersion;
  std::string extensionId;
  std::string data;
};

class ScriptedBroker {
 public:
  static constexpr const char *kPoll = "mivo.waitforevent";
  static constexpr const char *kDispatch = "mivo.dispatchevent";

  // Listens on a local socket at `path`, answering as above from the first
  // connection on (the library may connect as soon as the socket exists).
  explicit ScriptedBroker(const std::string &path, PeerOptions options = PeerOptions());
  // Stop().
  ~ScriptedBroker();
  ScriptedBroker(const ScriptedBroker &) = delete;
  ScriptedBroker &operator=(const ScriptedBroker &) = delete;

  // The next long poll is answered with [0, reply].
  void QueuePoll(qkfoundation::data::IQKMap *reply);
  // ... with {"status": status, "message": message (null: none), "event":
  // the events}.
  void QueueEvents(int status, const char *message, const std::vector<BrokerEvent> &events);
  // ... by closing its connection.
  void QueuePollClose();
  // Every dispatch from now on is answered with [0, reply].
  void SetDispatchReply(qkfoundation::data::IQKMap *reply);
  // Dispatches from now on wait (PeerReply::Hold) until Peer().Release(),
  // or, once false again, are answered at once.
  void HoldDispatches(bool hold);

  // The calls of that name so far, in order.
  std::vector<PeerCall> Calls(const std::string &name) const;
  // Wait up to `seconds` for at least `count` long polls to have come, or
  // to be held now; false on time-out.
  bool WaitForPolls(std::size_t count, double seconds = 10) const;
  bool WaitForHeldPolls(int count, double seconds = 10) const;
  ScriptedPeer &Peer() { return peer_; }

  // Ends every poll held now by closing its connection; later polls are
  // held as usual. A poll whose client has gone stays held until answered,
  // so a test that released its connection drops it here before it counts
  // held polls again.
  void DropHeldPolls();
  // Ends every held poll by closing its connection, holds no poll any more,
  // and stops the peer. Idempotent.
  void Stop();

 private:
  struct Answer {
    qkfoundation::base::QKRef<qkfoundation::data::IQKMap> reply;  // null: close
  };

  void Reply(PeerReply &reply);
  void AnswerPoll(PeerReply &reply);
  template <class Predicate>
  bool WaitFor(double seconds, Predicate predicate) const;

  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  std::deque<Answer> answers_;
  qkfoundation::base::QKRef<qkfoundation::data::IQKMap> dispatchReply_;
  bool holdDispatches_ = false;
  std::size_t polls_ = 0;
  int held_ = 0;
  unsigned long drops_ = 0;
  bool stopped_ = false;
  // Last: its threads run the script above until it stops.
  ScriptedPeer peer_;
};

}  // namespace kestro_test
