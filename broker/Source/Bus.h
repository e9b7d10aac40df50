#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "BusEvent.h"

namespace qkfoundation {
namespace data {
class IQKString;
}  // namespace data
}  // namespace qkfoundation

namespace ostrel {
namespace kestro {
namespace api5 {
class EndPoint;
}  // namespace api5

namespace broker {

// The limits and times of the bus.
struct BusSettings {
  double hold = 30;
  double grace = 6;
  // 0: the bus never stops for being idle.
  double idle = 60;
  std::size_t maxQueuedEvents = 10000;
  // Events kept for a sender that has not polled yet.
  std::size_t maxUnclaimedEvents = 1000;
  // Seconds such events wait for their sender's first poll.
  double unclaimedLifetime = 60;
  // Senders that have not polled yet for whom events are kept.
  std::size_t maxUnclaimedSenders = 4096;
  // All queued bytes together: what bounds the broker's memory.
  std::size_t maxQueuedBytes = std::size_t(256) << 20;
  // One registration's share, and one sender's kept events': a queue takes
  // events while it holds less, so a host that stops polling fills only its
  // own queue, and a message larger than the share still reaches an idle
  // host.
  std::size_t maxQueueBytes = std::size_t(32) << 20;
  std::size_t maxRegistrations = 4096;
  // The destinations one suite message may name.
  std::size_t maxDestinations = 4096;
};

// A registration's name: the host's session and the event channel.
struct RegistrationKey {
  std::string session;
  std::string channel;
  bool operator<(const RegistrationKey &other) const {
    return session != other.session ? session < other.session : channel < other.channel;
  }
};

// What a held poll leaves with the bus so that it can be woken, or answered
// by the thread that brings it events (Bus::DirectReplies).
class PollWaker {
 public:
  // Called under the bus's lock: it must take no lock itself.
  virtual void WakePoll() noexcept = 0;
  // Called under the bus's lock instead of WakePoll when the thread that
  // brings the poll events may write its reply: true when the waker lets
  // it, and then the poll's own thread leaves the reply to that thread
  // (Take says kDelivered). It may take only a lock of the waker's own that
  // is never held while the bus is called.
  virtual bool ClaimPoll() noexcept { return false; }
  // After a ClaimPoll that said yes, on the claiming thread and not under
  // the bus's lock: the events the poll took, for its reply. It must not
  // wait for the client.
  virtual void Deliver(std::vector<BusEvent> &&events) noexcept { (void)events; }

 protected:
  ~PollWaker() = default;
};

// The state of the bus: the registrations with their endpoints and queues,
// the events kept for senders that have not polled, and the open
// connections; and what changes it: polls, dispatches, departures, idling.
// Every operation may be called from any thread; they all take the bus's
// monitor for their own length only, except Housekeep, which waits on it.
class Bus {
 public:
  struct Registration;

  // One long poll of a registration.
  struct Poll {
    std::shared_ptr<Registration> registration;
    uint64_t generation = 0;
    // A DirectReplies took its events (under the bus's lock).
    bool delivered = false;
  };
  enum class PollState {
    kWaiting,     // nothing yet
    kEvents,      // the events were taken
    kSuperseded,  // a newer poll of the registration came, or it went away
    kEnded,       // no events when the poll finished
    kStopping,    // the bus stops
    kDelivered,   // another thread took the events and writes the reply
  };
  // The result of a dispatch: refused with a message, or accepted.
  struct Outcome {
    bool accepted = true;
    std::string message;
  };
  enum class StopReason { kNone, kIdle, kSignal };

  // While one lives on a thread, the held polls that this thread's calls of
  // the bus bring events are answered from this thread rather than woken: a
  // poll whose waker claims them (PollWaker::ClaimPoll) takes its events at
  // once, and Write, after the call, hands them to the waker (Deliver). That
  // saves the poll's thread a wake-up on the way of every event. Events of
  // more than kMaxDeliveredBytes wake the poll's thread, which writes them
  // through its stream's buffer. One scope per thread is in force, the
  // innermost.
  class DirectReplies {
   public:
    static constexpr std::size_t kMaxDeliveredBytes = std::size_t(1) << 20;

    DirectReplies();
    // Write.
    ~DirectReplies();
    DirectReplies(const DirectReplies &) = delete;
    DirectReplies &operator=(const DirectReplies &) = delete;

    // Hands the events taken so far to their wakers; not under the bus's lock.
    void Write() noexcept;

   private:
    friend class Bus;
    struct Delivery {
      PollWaker *waker;
      std::vector<BusEvent> events;
    };
    std::vector<Delivery> deliveries_;
    DirectReplies *outer_;
  };

  explicit Bus(const BusSettings &settings);
  ~Bus();
  Bus(const Bus &) = delete;
  Bus &operator=(const Bus &) = delete;

  const BusSettings &Settings() const { return settings_; }

  // Connections, counted for the idle time; ConnectionClosed starts the
  // departure of the registrations whose latest poll came on it.
  long ConnectionOpened();
  void ConnectionClosed(long connection);

  // Makes `waker` the current poll of the registration of `key`, made now
  // when it is new (its endpoint's app id and version from this poll). A
  // poll held before is superseded. False when the bus holds its largest
  // number of registrations. `poll` stays where it is until EndPoll or
  // until Take has ended the wait: the bus marks it when a DirectReplies
  // takes its events.
  bool BeginPoll(const RegistrationKey &key, qkfoundation::data::IQKString *appId,
                 qkfoundation::data::IQKString *appVersion, long connection, PollWaker *waker,
                 Poll &poll);
  // What the poll has come to; with events queued they all move into
  // `events` (kEvents). With `finishing` the poll ends when nothing is
  // queued (kEnded).
  PollState Take(Poll &poll, std::vector<BusEvent> &events, bool finishing);
  // The poll is over, however it ended: its waker is not called again.
  void EndPoll(Poll &poll);
  // Events that a reply could not carry, back at the front of the queue.
  void Requeue(Poll &poll, std::vector<BusEvent> &&events);

  // A suite message of the sender `from`: to each registration of the
  // channel named by endpoint id among the destinations (once each), or,
  // without destinations, to every other registration of the channel; a
  // "DestinationUnreachable" error to the sender for each destination that
  // names nobody or whose queue has no room. Refused, queuing nothing, when
  // it names too many destinations, when no receiver has room, or when the
  // sender's queue has no room for the errors.
  Outcome RouteSuiteMessage(const RegistrationKey &from, const BusEvent &event,
                            const std::string &type,
                            const std::vector<api5::EndPoint> &destinations);
  // The refusal of a suite message naming `count` destinations, more than
  // maxDestinations.
  Outcome TooManyDestinations(std::size_t count) const;
  // The sender's endpoint list, with the refresh flag set.
  Outcome SendEndPointList(const RegistrationKey &to);
  // Whether one more event fits for `to`; Answer then queues it whatever.
  Outcome ReserveAnswer(const RegistrationKey &to, std::size_t bytes);
  void Answer(const RegistrationKey &to, const BusEvent &event);

  // Removes departed registrations (telling the senders of the suite
  // messages dropped with them), drops events that waited too long for
  // their sender and stops the bus when it has been idle long enough; runs
  // until the bus stops and returns why.
  StopReason Housekeep();
  // Stops the bus: every poll returns kStopping. The first reason stays.
  void Stop(StopReason reason);
  bool IsStopping();

  // Numbers for tests and log lines.
  std::size_t RegistrationCount();
  std::size_t QueuedBytes();

 private:
  using Clock = std::chrono::steady_clock;
  struct Unclaimed;
  // Where the events for a key go: its registration, else its unclaimed
  // queue (made on demand).
  struct Target;
  // A channel's registrations in the order they came, and by endpoint id.
  struct Channel {
    std::vector<std::shared_ptr<Registration>> members;
    std::unordered_map<std::string, Registration *> byId;
  };
  // Whether a queue takes more events, or what it lacks.
  enum class Room { kRoom, kNoPlace, kQueueFull, kShareFull, kBusFull };

  Target TargetOf(const RegistrationKey &key);
  // Room for `count` events of `bytes` in `target`, with `planned` bytes
  // about to be queued elsewhere by the same request.
  Room RoomIn(const Target &target, std::size_t count, std::size_t bytes,
              std::size_t planned = 0) const;
  Room RoomIn(const Registration &registration, std::size_t count, std::size_t bytes,
              std::size_t planned) const;
  Outcome Refusal(Room room, const std::string &name, std::size_t limit) const;
  void Push(const Target &target, const BusEvent &event);
  void Enqueue(Registration &registration, const BusEvent &event);
  void OweList(Registration &registration);
  void Wake(Registration &registration);
  // Moves the queue into `events`, the owed lists made, and ends the wait.
  void TakeQueue(Registration &registration, std::vector<BusEvent> &events);
  void SendLists(const std::string &channel);
  // Sends the sender of a suite message that `gone` will not take the same
  // error as for an unknown destination, when the sender is still on the
  // bus and has room; true when it was sent.
  bool TellSender(const Registration &gone, const BusEvent &event);
  void Remove(const std::shared_ptr<Registration> &registration);
  std::vector<const api5::EndPoint *> ChannelEndPoints(const std::string &channel) const;
  Clock::time_point Deadline(Clock::time_point from, double seconds) const;

  const BusSettings settings_;
  std::map<RegistrationKey, std::shared_ptr<Registration>> registrations_;
  std::map<std::string, Channel> channels_;
  std::map<RegistrationKey, Unclaimed> unclaimed_;
  uint64_t lastEndPointId_ = 0;
  long lastConnection_ = 0;
  long openConnections_ = 0;
  std::size_t queuedBytes_ = 0;
  StopReason stopReason_ = StopReason::kNone;
};

}  // namespace broker
}  // namespace kestro
}  // namespace ostrel
