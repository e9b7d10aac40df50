#include "Bus.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "ClientText.h"
#include "data/IQKString.h"
#include "kestro/EndPoint.h"
#include "thread/QKSynchronized.h"
#include "util/IQKLog.h"
#include "util/QKLog.h"

namespace ostrel {
namespace kestro {
namespace broker {

using qkfoundation::data::IQKString;
using qkfoundation::thread::QKSynchronized;
using qkfoundation::util::QKLog;

struct Bus::Registration {
  RegistrationKey key;
  api5::EndPoint endpoint;
  std::string id;  // the endpoint's
  std::deque<BusEvent> queue;
  std::size_t queuedBytes = 0;
  // Raised by every poll; a poll whose number is not the current one is
  // superseded.
  uint64_t generation = 0;
  PollWaker *waker = nullptr;  // the current poll's, while it waits
  long pollConnection = 0;     // where the latest poll came
  bool pollConnectionClosed = false;
  // Where the poll before came, when the latest came elsewhere while that
  // connection was still open (0: none): the host may have left it before
  // the bus saw it go.
  long movedFrom = 0;
  // An endpoint list is in the queue; one of them was put back made, after
  // a failed reply (so out of date). They spare OweList a walk of the queue
  // at every arrival and departure.
  bool listQueued = false;
  bool listPutBack = false;
  bool departing = false;
  Clock::time_point departure;
  bool removed = false;
  // The current poll, with the waker, while it waits.
  Poll *held = nullptr;
};

struct Bus::Unclaimed {
  std::deque<BusEvent> queue;
  std::size_t queuedBytes = 0;
  Clock::time_point expiry;
};

struct Bus::Target {
  RegistrationKey key;
  std::shared_ptr<Registration> registration;
  // Null until the first event is kept for the sender.
  Unclaimed *unclaimed = nullptr;
  // No place for another sender's events.
  bool noRoom = false;
  // What is queued there now, and what may be.
  std::size_t count = 0;
  std::size_t limit = 0;
  std::size_t bytes = 0;
  std::string name;  // for refusals and log lines
};

namespace {

// The scope of DirectReplies in force on this thread, if any.
thread_local Bus::DirectReplies *tDirectReplies = nullptr;

std::string Text(IQKString *string) {
  return string ? string->UTF8String() : "";
}

std::string IdOf(const api5::EndPoint &endpoint) {
  std::vector<char> id(endpoint.GetIdSize());
  endpoint.GetId(id.data());
  return id.data();
}

std::string Describe(const RegistrationKey &key) {
  return "session " + ForLog(key.session) + ", channel " + ForLog(key.channel);
}

// Endpoint ids joined for a log line, as many as a bounded line shows.
class IdList {
 public:
  void Add(const std::string &id) {
    ++count_;
    if (text_.size() >= kMaxLoggedTextBytes) return;
    text_ += (text_.empty() ? "" : ", ") + ForLog(id);
    ++shown_;
  }
  std::string Text() const {
    if (shown_ == count_) return "[" + text_ + "]";
    return "[" + text_ + ", ...] (" + std::to_string(count_) + ")";
  }
  bool Empty() const { return count_ == 0; }

 private:
  std::string text_;
  std::size_t count_ = 0;
  std::size_t shown_ = 0;
};

}  // namespace

Bus::DirectReplies::DirectReplies() : outer_(tDirectReplies) {
  tDirectReplies = this;
}

Bus::DirectReplies::~DirectReplies() {
  Write();
  tDirectReplies = outer_;
}

void Bus::DirectReplies::Write() noexcept {
  std::vector<Delivery> deliveries;
  deliveries.swap(deliveries_);
  for (Delivery &delivery : deliveries) delivery.waker->Deliver(std::move(delivery.events));
}

Bus::Bus(const BusSettings &settings) : settings_(settings) {}

Bus::~Bus() = default;

Bus::Clock::time_point Bus::Deadline(Clock::time_point from, double seconds) const {
  return from + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

long Bus::ConnectionOpened() {
  QKSynchronized lock(this);
  ++openConnections_;
  lock.NotifyAll();
  return ++lastConnection_;
}

void Bus::ConnectionClosed(long connection) {
  QKSynchronized lock(this);
  --openConnections_;
  const Clock::time_point now = Clock::now();
  for (auto &entry : registrations_) {
    Registration &registration = *entry.second;
    if (registration.pollConnection != connection) {
      // A dispatcher made again polls on its new connection before its old
      // one is seen to close: it has not had the list of its arrival either.
      if (registration.movedFrom == connection) {
        registration.movedFrom = 0;
        QKLog::Info(
            "Endpoint %s left the connection it polled on before: its endpoint list is "
            "sent again",
            registration.id.c_str());
        OweList(registration);
      }
      continue;
    }
    registration.pollConnectionClosed = true;
    if (registration.departing) continue;
    registration.departing = true;
    registration.departure = Deadline(now, settings_.grace);
  }
  lock.NotifyAll();
}

bool Bus::BeginPoll(const RegistrationKey &key, IQKString *appId, IQKString *appVersion,
                    long connection, PollWaker *waker, Poll &poll) {
  QKSynchronized lock(this);
  std::shared_ptr<Registration> &slot = registrations_[key];
  if (!slot) {
    if (registrations_.size() > settings_.maxRegistrations) {
      registrations_.erase(key);
      return false;
    }
    slot = std::make_shared<Registration>();
    Registration &registration = *slot;
    registration.key = key;
    registration.id = std::to_string(++lastEndPointId_);
    registration.endpoint.SetId(registration.id.c_str());
    registration.endpoint.SetAppId(Text(appId).c_str());
    registration.endpoint.SetAppVersion(Text(appVersion).c_str());
    auto unclaimed = unclaimed_.find(key);
    if (unclaimed != unclaimed_.end()) {
      registration.queue = std::move(unclaimed->second.queue);
      registration.queuedBytes = unclaimed->second.queuedBytes;
      unclaimed_.erase(unclaimed);
    }
    Channel &channel = channels_[key.channel];
    channel.members.push_back(slot);
    channel.byId[registration.id] = &registration;
    QKLog::Info("Registration of endpoint %s made for %s %s (%s), %d events waiting",
                registration.id.c_str(), ForLog(Text(appId)).c_str(),
                ForLog(Text(appVersion)).c_str(), Describe(key).c_str(),
                static_cast<int>(registration.queue.size()));
    SendLists(key.channel);
  } else {
    Registration &registration = *slot;
    if (registration.departing) {
      registration.departing = false;
      QKLog::Debug("Endpoint %s polls again", registration.id.c_str());
    }
    // The host may have lost what its old connection was sent, the endpoint
    // list of its arrival included (a dispatcher made again in the same
    // process keeps its session): it gets the list as a new host would.
    if (registration.pollConnectionClosed && registration.pollConnection != connection) {
      QKLog::Info("Endpoint %s polls on a new connection: its endpoint list is sent again",
                  registration.id.c_str());
      OweList(registration);
    }
    if (registration.pollConnection != connection) {
      registration.movedFrom = registration.pollConnectionClosed ? 0 : registration.pollConnection;
    }
  }
  Registration &registration = *slot;
  if (registration.waker) registration.waker->WakePoll();  // superseded
  registration.waker = waker;
  registration.held = &poll;
  registration.pollConnection = connection;
  registration.pollConnectionClosed = false;
  poll.registration = slot;
  poll.generation = ++registration.generation;
  poll.delivered = false;
  return true;
}

Bus::PollState Bus::Take(Poll &poll, std::vector<BusEvent> &events, bool finishing) {
  QKSynchronized lock(this);
  // Its reply is on its way whatever happened since.
  if (poll.delivered) return PollState::kDelivered;
  Registration &registration = *poll.registration;
  if (stopReason_ != StopReason::kNone) return PollState::kStopping;
  if (registration.removed || registration.generation != poll.generation) {
    return PollState::kSuperseded;
  }
  if (registration.queue.empty()) {
    if (!finishing) return PollState::kWaiting;
    registration.waker = nullptr;
    registration.held = nullptr;
    return PollState::kEnded;
  }
  TakeQueue(registration, events);
  return PollState::kEvents;
}

void Bus::TakeQueue(Registration &registration, std::vector<BusEvent> &events) {
  const std::size_t first = events.size();
  events.insert(events.end(), std::make_move_iterator(registration.queue.begin()),
                std::make_move_iterator(registration.queue.end()));
  registration.queue.clear();
  registration.listQueued = false;
  registration.listPutBack = false;
  // Owed lists are made now, one of each kind, shared by every place.
  BusEvent lists[2];
  for (std::size_t i = first; i < events.size(); ++i) {
    if (events[i].map) continue;
    const bool refresh = events[i].kind == BusEvent::Kind::kReply;
    BusEvent &list = lists[refresh];
    if (!list.map) {
      list = BusEvent::EndPointList(registration.endpoint,
                                    ChannelEndPoints(registration.key.channel), refresh);
    }
    events[i] = list;
  }
  queuedBytes_ -= registration.queuedBytes;
  registration.queuedBytes = 0;
  registration.waker = nullptr;
  registration.held = nullptr;
}

void Bus::EndPoll(Poll &poll) {
  QKSynchronized lock(this);
  Registration &registration = *poll.registration;
  if (registration.generation != poll.generation) return;
  registration.waker = nullptr;
  registration.held = nullptr;
}

void Bus::Requeue(Poll &poll, std::vector<BusEvent> &&events) {
  QKSynchronized lock(this);
  Registration &registration = *poll.registration;
  if (registration.removed) {
    int told = 0;
    for (const BusEvent &event : events) told += TellSender(registration, event);
    QKLog::Error("Endpoint %s has gone: %d events dropped, %d senders told",
                 registration.id.c_str(), static_cast<int>(events.size()), told);
    return;
  }
  for (auto event = events.rbegin(); event != events.rend(); ++event) {
    registration.queuedBytes += event->bytes;
    queuedBytes_ += event->bytes;
    if (event->kind == BusEvent::Kind::kEndPointList) {
      registration.listQueued = true;
      if (event->map) registration.listPutBack = true;
    }
    registration.queue.push_front(std::move(*event));
  }
  Wake(registration);
}

Bus::Target Bus::TargetOf(const RegistrationKey &key) {
  Target target;
  auto found = registrations_.find(key);
  if (found != registrations_.end()) {
    target.registration = found->second;
    target.count = target.registration->queue.size();
    target.limit = settings_.maxQueuedEvents;
    target.bytes = target.registration->queuedBytes;
    target.name = "endpoint " + target.registration->id;
    return target;
  }
  // A sender's queue is made by its first event, not by a dispatch that is
  // refused, and only so many senders have one.
  target.key = key;
  target.limit = settings_.maxUnclaimedEvents;
  target.name = "the sender (" + Describe(key) + ", no poll yet)";
  auto kept = unclaimed_.find(key);
  if (kept != unclaimed_.end()) {
    target.unclaimed = &kept->second;
    target.count = target.unclaimed->queue.size();
    target.bytes = target.unclaimed->queuedBytes;
  } else {
    target.noRoom = unclaimed_.size() >= settings_.maxUnclaimedSenders;
  }
  return target;
}

Bus::Room Bus::RoomIn(const Target &target, std::size_t count, std::size_t bytes,
                      std::size_t planned) const {
  if (target.noRoom) return Room::kNoPlace;
  if (target.count + count > target.limit) return Room::kQueueFull;
  if (target.bytes >= settings_.maxQueueBytes) return Room::kShareFull;
  if (queuedBytes_ + planned + bytes > settings_.maxQueuedBytes) return Room::kBusFull;
  return Room::kRoom;
}

Bus::Room Bus::RoomIn(const Registration &registration, std::size_t count, std::size_t bytes,
                      std::size_t planned) const {
  Target target;
  target.count = registration.queue.size();
  target.limit = settings_.maxQueuedEvents;
  target.bytes = registration.queuedBytes;
  return RoomIn(target, count, bytes, planned);
}

Bus::Outcome Bus::Refusal(Room room, const std::string &name, std::size_t limit) const {
  switch (room) {
    case Room::kRoom:
      break;
    case Room::kNoPlace:
      return {false, "The broker keeps events for at most " +
                         std::to_string(settings_.maxUnclaimedSenders) +
                         " senders that have not polled yet; " + name + " is not one"};
    case Room::kQueueFull:
      return {false, "The queue of " + name + " is full (" + std::to_string(limit) + " events)"};
    case Room::kShareFull:
      return {false, "The queue of " + name + " is full (" +
                         std::to_string(settings_.maxQueueBytes) + " bytes)"};
    case Room::kBusFull:
      return {false, "The broker holds its most queued bytes (" +
                         std::to_string(settings_.maxQueuedBytes) + ")"};
  }
  return {};
}

void Bus::Push(const Target &target, const BusEvent &event) {
  if (target.registration) {
    Enqueue(*target.registration, event);
    return;
  }
  Unclaimed *unclaimed = target.unclaimed;
  if (!unclaimed) {
    auto made = unclaimed_.emplace(target.key, Unclaimed());
    if (made.second) {
      made.first->second.expiry = Deadline(Clock::now(), settings_.unclaimedLifetime);
      // Housekeep may be waiting without this expiry in view.
      QKSynchronized(this).NotifyAll();
    }
    unclaimed = &made.first->second;
  }
  unclaimed->queue.push_back(event);
  unclaimed->queuedBytes += event.bytes;
  queuedBytes_ += event.bytes;
}

void Bus::Enqueue(Registration &registration, const BusEvent &event) {
  registration.queue.push_back(event);
  registration.queuedBytes += event.bytes;
  queuedBytes_ += event.bytes;
  // Before the wake: a poll answered from this thread takes the queue now.
  if (event.kind == BusEvent::Kind::kEndPointList) registration.listQueued = true;
  Wake(registration);
}

void Bus::OweList(Registration &registration) {
  // The list is made when a poll takes it, so a list still queued serves for
  // every later arrival and departure: each queue holds at most one, and one
  // that waits costs a slot, not a list of the channel (kept whole, the lists
  // nobody takes would grow with the square of the registrations).
  if (!registration.listQueued) {
    Enqueue(registration, BusEvent::OwedEndPointList(false));
    return;
  }
  if (registration.listPutBack) {
    registration.listPutBack = false;
    for (BusEvent &queued : registration.queue) {
      if (queued.kind != BusEvent::Kind::kEndPointList || !queued.map) continue;
      // Put back after a failed reply: out of date.
      const BusEvent owed = BusEvent::OwedEndPointList(false);
      registration.queuedBytes = registration.queuedBytes - queued.bytes + owed.bytes;
      queuedBytes_ = queuedBytes_ - queued.bytes + owed.bytes;
      queued = owed;
    }
  }
  Wake(registration);
}

void Bus::Wake(Registration &registration) {
  if (!registration.waker) return;
  DirectReplies *direct = tDirectReplies;
  if (direct && !registration.removed && stopReason_ == StopReason::kNone &&
      !registration.queue.empty() &&
      registration.queuedBytes <= DirectReplies::kMaxDeliveredBytes) {
    // Room first: once claimed, the poll's thread waits for this delivery.
    direct->deliveries_.push_back({registration.waker, {}});
    if (registration.waker->ClaimPoll()) {
      registration.held->delivered = true;
      TakeQueue(registration, direct->deliveries_.back().events);
      return;
    }
    direct->deliveries_.pop_back();
  }
  registration.waker->WakePoll();
}

std::vector<const api5::EndPoint *> Bus::ChannelEndPoints(const std::string &channel) const {
  std::vector<const api5::EndPoint *> endpoints;
  auto found = channels_.find(channel);
  if (found == channels_.end()) return endpoints;
  for (const auto &registration : found->second.members) {
    endpoints.push_back(&registration->endpoint);
  }
  return endpoints;
}

void Bus::SendLists(const std::string &channel) {
  auto found = channels_.find(channel);
  if (found == channels_.end()) return;
  for (const auto &registration : found->second.members) OweList(*registration);
}

bool Bus::TellSender(const Registration &gone, const BusEvent &event) {
  if (!event.origin) return false;
  const RegistrationKey key{event.origin->session, gone.key.channel};
  // On the bus: registered, or with events kept for its first poll. A
  // sender that has gone is not given a queue again.
  auto sender = registrations_.find(key);
  if (sender != registrations_.end()) {
    if (sender->second.get() == &gone || sender->second->removed) return false;
  } else if (unclaimed_.find(key) == unclaimed_.end()) {
    return false;
  }
  const Target target = TargetOf(key);
  // Checked before the error is made; its size is bounded by the cut type.
  if (RoomIn(target, 1, 0) != Room::kRoom) return false;
  BusEvent error = BusEvent::DestinationUnreachable(event.origin->type, gone.endpoint);
  if (RoomIn(target, 1, error.bytes) != Room::kRoom) return false;
  Push(target, error);
  return true;
}

void Bus::Remove(const std::shared_ptr<Registration> &registration) {
  registration->removed = true;
  int told = 0;
  for (const BusEvent &event : registration->queue) told += TellSender(*registration, event);
  queuedBytes_ -= registration->queuedBytes;
  QKLog::Info("Registration of endpoint %s gone (%s), %d events dropped, %d senders told",
              registration->id.c_str(), Describe(registration->key).c_str(),
              static_cast<int>(registration->queue.size()), told);
  registration->queue.clear();
  registration->queuedBytes = 0;
  Wake(*registration);
  registrations_.erase(registration->key);
  auto channel = channels_.find(registration->key.channel);
  if (channel == channels_.end()) return;
  auto &members = channel->second.members;
  members.erase(std::remove(members.begin(), members.end(), registration), members.end());
  channel->second.byId.erase(registration->id);
  if (members.empty()) {
    channels_.erase(channel);
  } else {
    SendLists(registration->key.channel);
  }
}

Bus::Outcome Bus::RouteSuiteMessage(const RegistrationKey &from, const BusEvent &event,
                                    const std::string &type,
                                    const std::vector<api5::EndPoint> &destinations) {
  if (destinations.size() > settings_.maxDestinations) {
    return TooManyDestinations(destinations.size());
  }
  // Everything that needs no state of the bus is done before its lock is
  // taken: the ids, each destination once, the copy that knows its sender.
  std::vector<std::string> ids;
  ids.reserve(destinations.size());
  std::vector<std::size_t> distinct;
  {
    std::unordered_set<std::string> seen;
    seen.reserve(destinations.size());
    for (const api5::EndPoint &destination : destinations) {
      ids.push_back(IdOf(destination));
      if (seen.insert(ids.back()).second) distinct.push_back(ids.size() - 1);
    }
  }
  BusEvent routed = event;
  routed.origin = std::make_shared<const BusEvent::Origin>(
      BusEvent::Origin{from.session, CutUtf8(type, BusEvent::kMaxFaultTypeBytes)});

  QKSynchronized lock(this);
  auto channel = channels_.find(from.channel);
  auto sender = registrations_.find(from);
  Registration *self = sender != registrations_.end() ? sender->second.get() : nullptr;

  std::vector<Registration *> receivers;
  // The destinations the sender is told about: by index for those that
  // name nobody, by registration for those without room.
  std::vector<std::size_t> unknown;
  if (destinations.empty()) {
    if (channel != channels_.end()) {
      for (const auto &registration : channel->second.members) {
        if (registration.get() != self) receivers.push_back(registration.get());
      }
    }
  } else {
    for (const std::size_t index : distinct) {
      Registration *named = nullptr;
      if (channel != channels_.end()) {
        auto found = channel->second.byId.find(ids[index]);
        if (found != channel->second.byId.end()) named = found->second;
      }
      if (named) {
        receivers.push_back(named);
      } else {
        unknown.push_back(index);
      }
    }
  }

  // Each receiver takes the message while its own queue has room; one
  // without is reported to the sender like an unknown destination.
  std::vector<Registration *> accepted;
  std::vector<Registration *> full;
  std::size_t planned = 0;
  Room firstRefusal = Room::kRoom;
  for (Registration *registration : receivers) {
    const Room room = RoomIn(*registration, 1, routed.bytes, planned);
    if (room == Room::kRoom) {
      accepted.push_back(registration);
      planned += routed.bytes;
    } else {
      if (full.empty()) firstRefusal = room;
      full.push_back(registration);
    }
  }
  if (!receivers.empty() && accepted.empty()) {
    return Refusal(firstRefusal, "endpoint " + full.front()->id, settings_.maxQueuedEvents);
  }

  // The errors are counted against the sender's queue before any is made,
  // and made only while they fit.
  const std::size_t errorCount = unknown.size() + full.size();
  Target back;
  std::vector<BusEvent> errors;
  if (errorCount > 0) {
    back = TargetOf(from);
    if (back.registration &&
        std::find(accepted.begin(), accepted.end(), back.registration.get()) != accepted.end()) {
      ++back.count;
      back.bytes += routed.bytes;
    }
    Room room = RoomIn(back, errorCount, 0, planned);
    if (room != Room::kRoom) return Refusal(room, back.name, back.limit);
    errors.reserve(errorCount);
    std::size_t errorBytes = 0;
    // Each is taken while the queue holds less than its share, as any event:
    // the destinations they name may be large.
    auto add = [&](const api5::EndPoint &destination) {
      if (back.bytes + errorBytes >= settings_.maxQueueBytes) return Room::kShareFull;
      errors.push_back(BusEvent::DestinationUnreachable(type, destination));
      errorBytes += errors.back().bytes;
      return queuedBytes_ + planned + errorBytes <= settings_.maxQueuedBytes ? Room::kRoom
                                                                             : Room::kBusFull;
    };
    for (const std::size_t index : unknown) {
      room = add(destinations[index]);
      if (room != Room::kRoom) return Refusal(room, back.name, back.limit);
    }
    for (const Registration *registration : full) {
      room = add(registration->endpoint);
      if (room != Room::kRoom) return Refusal(room, back.name, back.limit);
    }
  }

  IdList to;
  for (Registration *registration : accepted) {
    Enqueue(*registration, routed);
    to.Add(registration->id);
  }
  for (const BusEvent &error : errors) Push(back, error);
  // The line's text is made only for a log that writes it (under the lock).
  if (QKLog::Default()->LogLevel() < qkfoundation::util::IQKLog::DEBUG) return {};
  IdList missing;
  for (const std::size_t index : unknown) missing.Add(ids[index]);
  IdList noRoom;
  for (const Registration *registration : full) noRoom.Add(registration->id);
  QKLog::Debug(
      "Routed %s from %s to %s%s%s%s%s", ForLog(type).c_str(),
      self ? ("endpoint " + self->id).c_str() : Describe(from).c_str(), to.Text().c_str(),
      missing.Empty() ? "" : ", unreachable: ", missing.Empty() ? "" : missing.Text().c_str(),
      noRoom.Empty() ? "" : ", no room: ", noRoom.Empty() ? "" : noRoom.Text().c_str());
  return {};
}

Bus::Outcome Bus::TooManyDestinations(std::size_t count) const {
  return {false, "A message names at most " + std::to_string(settings_.maxDestinations) +
                     " destinations; this one names " + std::to_string(count)};
}

Bus::Outcome Bus::SendEndPointList(const RegistrationKey &to) {
  QKSynchronized lock(this);
  Target target = TargetOf(to);
  // The list of a whole channel is made only for a queue with room.
  Room room = RoomIn(target, 1, 0);
  if (room != Room::kRoom) return Refusal(room, target.name, target.limit);
  // A sender that has not polled yet has no endpoint: its list is made when
  // its first poll takes it, with that poll's registration as the source and
  // among the endpoints.
  BusEvent list = target.registration ? BusEvent::EndPointList(target.registration->endpoint,
                                                               ChannelEndPoints(to.channel), true)
                                      : BusEvent::OwedEndPointList(true);
  room = RoomIn(target, 1, list.bytes);
  if (room != Room::kRoom) return Refusal(room, target.name, target.limit);
  Push(target, list);
  QKLog::Debug("Sent the endpoint list of channel %s to %s", ForLog(to.channel).c_str(),
               target.name.c_str());
  return {};
}

Bus::Outcome Bus::ReserveAnswer(const RegistrationKey &to, std::size_t bytes) {
  QKSynchronized lock(this);
  Target target = TargetOf(to);
  const Room room = RoomIn(target, 1, bytes);
  return room == Room::kRoom ? Outcome{} : Refusal(room, target.name, target.limit);
}

void Bus::Answer(const RegistrationKey &to, const BusEvent &event) {
  QKSynchronized lock(this);
  Push(TargetOf(to), event);
}

Bus::StopReason Bus::Housekeep() {
  QKSynchronized lock(this);
  bool idle = false;
  Clock::time_point idleSince;
  while (stopReason_ == StopReason::kNone) {
    const Clock::time_point now = Clock::now();
    Clock::time_point next = Clock::time_point::max();
    std::vector<std::shared_ptr<Registration>> gone;
    for (const auto &entry : registrations_) {
      const Registration &registration = *entry.second;
      if (!registration.departing) continue;
      if (registration.departure <= now) {
        gone.push_back(entry.second);
      } else {
        next = std::min(next, registration.departure);
      }
    }
    for (const auto &registration : gone) Remove(registration);
    for (auto entry = unclaimed_.begin(); entry != unclaimed_.end();) {
      if (entry->second.expiry > now) {
        next = std::min(next, entry->second.expiry);
        ++entry;
        continue;
      }
      // Only the broker's own events are kept for a sender (answers, lists,
      // errors): no host's message is lost with them.
      if (!entry->second.queue.empty()) {
        QKLog::Error("No poll of %s came: %d events dropped", Describe(entry->first).c_str(),
                     static_cast<int>(entry->second.queue.size()));
      }
      queuedBytes_ -= entry->second.queuedBytes;
      entry = unclaimed_.erase(entry);
    }
    if (settings_.idle > 0 && openConnections_ == 0 && registrations_.empty()) {
      if (!idle) idleSince = now;
      idle = true;
      const Clock::time_point end = Deadline(idleSince, settings_.idle);
      if (end <= now) {
        stopReason_ = StopReason::kIdle;
        break;
      }
      next = std::min(next, end);
    } else {
      idle = false;
    }
    if (next == Clock::time_point::max()) {
      lock.Wait();
    } else {
      lock.WaitFor(std::chrono::duration<double>(next - now).count());
    }
  }
  return stopReason_;
}

void Bus::Stop(StopReason reason) {
  QKSynchronized lock(this);
  if (stopReason_ == StopReason::kNone) stopReason_ = reason;
  for (auto &entry : registrations_) Wake(*entry.second);
  lock.NotifyAll();
}

bool Bus::IsStopping() {
  QKSynchronized lock(this);
  return stopReason_ != StopReason::kNone;
}

std::size_t Bus::RegistrationCount() {
  QKSynchronized lock(this);
  return registrations_.size();
}

std::size_t Bus::QueuedBytes() {
  QKSynchronized lock(this);
  return queuedBytes_;
}

}  // namespace broker
}  // namespace kestro
}  // namespace ostrel
