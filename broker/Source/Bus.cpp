#include "Bus.h"

#include <algorithm>
#include <utility>

#include "data/IQKString.h"
#include "kestro/EndPoint.h"
#include "thread/QKSynchronized.h"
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
  std::deque<BusEvent> queue;
  std::size_t queuedBytes = 0;
  // Raised by every poll; a poll whose number is not the current one is
  // superseded.
  uint64_t generation = 0;
  PollWaker *waker = nullptr;  // the current poll's, while it waits
  long pollConnection = 0;     // where the latest poll came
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
  return "session " + key.session + ", channel " + key.channel;
}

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
    if (registration.pollConnection != connection || registration.departing) continue;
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
    registration.endpoint.SetId(std::to_string(++lastEndPointId_).c_str());
    registration.endpoint.SetAppId(Text(appId).c_str());
    registration.endpoint.SetAppVersion(Text(appVersion).c_str());
    auto unclaimed = unclaimed_.find(key);
    if (unclaimed != unclaimed_.end()) {
      registration.queue = std::move(unclaimed->second.queue);
      registration.queuedBytes = unclaimed->second.queuedBytes;
      unclaimed_.erase(unclaimed);
    }
    channels_[key.channel].push_back(slot);
    QKLog::Info("Registration of endpoint %s made for %s %s (%s), %d events waiting",
                IdOf(registration.endpoint).c_str(), Text(appId).c_str(), Text(appVersion).c_str(),
                Describe(key).c_str(), static_cast<int>(registration.queue.size()));
    SendLists(key.channel);
  } else if (slot->departing) {
    slot->departing = false;
    QKLog::Debug("Endpoint %s polls again", IdOf(slot->endpoint).c_str());
  }
  Registration &registration = *slot;
  if (registration.waker) registration.waker->WakePoll();  // superseded
  registration.waker = waker;
  registration.held = &poll;
  registration.pollConnection = connection;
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
    QKLog::Error("Endpoint %s has gone: %d events dropped", IdOf(registration.endpoint).c_str(),
                 static_cast<int>(events.size()));
    return;
  }
  for (auto event = events.rbegin(); event != events.rend(); ++event) {
    registration.queuedBytes += event->bytes;
    queuedBytes_ += event->bytes;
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
    target.name = "endpoint " + IdOf(target.registration->endpoint);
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
  } else {
    target.noRoom = unclaimed_.size() >= settings_.maxUnclaimedSenders;
  }
  return target;
}

bool Bus::Fits(const Target &target, std::size_t count) const {
  return !target.noRoom && target.count + count <= target.limit;
}

Bus::Outcome Bus::Full(const Target &target) const {
  if (target.noRoom) {
    return {false, "The broker keeps events for at most " +
                       std::to_string(settings_.maxUnclaimedSenders) +
                       " senders that have not polled yet; " + target.name + " is not one"};
  }
  return {false, "The queue of " + target.name + " is full"};
}

Bus::Outcome Bus::TooManyBytes() const {
  return {false, "The broker holds its most queued bytes (" +
                     std::to_string(settings_.maxQueuedBytes) + ")"};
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
  Wake(registration);
}

void Bus::OweList(Registration &registration) {
  // The list is made when a poll takes it, so a list still queued serves for
  // every later arrival and departure: each queue holds at most one, and one
  // that waits costs a slot, not a list of the channel (kept whole, the lists
  // nobody takes would grow with the square of the registrations).
  for (BusEvent &queued : registration.queue) {
    if (queued.kind != BusEvent::Kind::kEndPointList) continue;
    if (queued.map) {  // put back after a failed reply: out of date
      const BusEvent owed = BusEvent::OwedEndPointList(false);
      registration.queuedBytes = registration.queuedBytes - queued.bytes + owed.bytes;
      queuedBytes_ = queuedBytes_ - queued.bytes + owed.bytes;
      queued = owed;
    }
    Wake(registration);
    return;
  }
  Enqueue(registration, BusEvent::OwedEndPointList(false));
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
  for (const auto &registration : found->second) endpoints.push_back(&registration->endpoint);
  return endpoints;
}

void Bus::SendLists(const std::string &channel) {
  auto found = channels_.find(channel);
  if (found == channels_.end()) return;
  for (const auto &registration : found->second) OweList(*registration);
}

void Bus::Remove(const std::shared_ptr<Registration> &registration) {
  registration->removed = true;
  queuedBytes_ -= registration->queuedBytes;
  QKLog::Info("Registration of endpoint %s gone (%s), %d events dropped",
              IdOf(registration->endpoint).c_str(), Describe(registration->key).c_str(),
              static_cast<int>(registration->queue.size()));
  registration->queue.clear();
  registration->queuedBytes = 0;
  Wake(*registration);
  registrations_.erase(registration->key);
  auto channel = channels_.find(registration->key.channel);
  if (channel == channels_.end()) return;
  auto &members = channel->second;
  members.erase(std::remove(members.begin(), members.end(), registration), members.end());
  if (members.empty()) {
    channels_.erase(channel);
  } else {
    SendLists(registration->key.channel);
  }
}

Bus::Outcome Bus::RouteSuiteMessage(const RegistrationKey &from, const BusEvent &event,
                                    const std::string &type,
                                    const std::vector<api5::EndPoint> &destinations) {
  QKSynchronized lock(this);
  auto channel = channels_.find(from.channel);
  const std::vector<std::shared_ptr<Registration>> none;
  const auto &members = channel != channels_.end() ? channel->second : none;
  auto sender = registrations_.find(from);
  const Registration *self = sender != registrations_.end() ? sender->second.get() : nullptr;

  std::vector<std::shared_ptr<Registration>> receivers;
  std::vector<const api5::EndPoint *> unreachable;
  std::vector<std::string> seen;
  for (const api5::EndPoint &destination : destinations) {
    const std::string id = IdOf(destination);
    if (std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
    seen.push_back(id);
    auto named = std::find_if(members.begin(), members.end(), [&](const auto &registration) {
      return IdOf(registration->endpoint) == id;
    });
    if (named != members.end()) {
      receivers.push_back(*named);
    } else {
      unreachable.push_back(&destination);
    }
  }
  if (destinations.empty()) {
    for (const auto &registration : members) {
      if (registration.get() != self) receivers.push_back(registration);
    }
  }

  std::vector<BusEvent> errors;
  std::size_t bytes = event.bytes * receivers.size();
  for (const api5::EndPoint *destination : unreachable) {
    errors.push_back(BusEvent::DestinationUnreachable(type, *destination));
    bytes += errors.back().bytes;
  }
  // Everything is checked before anything is queued.
  Target back;
  if (!errors.empty()) back = TargetOf(from);
  std::map<const Registration *, std::size_t> added;
  for (const auto &registration : receivers) ++added[registration.get()];
  if (back.registration) added[back.registration.get()] += errors.size();
  for (const auto &entry : added) {
    if (entry.first->queue.size() + entry.second > settings_.maxQueuedEvents) {
      return {false, "The queue of endpoint " + IdOf(entry.first->endpoint) + " is full (" +
                         std::to_string(settings_.maxQueuedEvents) + " events)"};
    }
  }
  if (!errors.empty() && !back.registration && !Fits(back, errors.size())) return Full(back);
  if (queuedBytes_ + bytes > settings_.maxQueuedBytes) return TooManyBytes();

  std::string to;
  for (const auto &registration : receivers) {
    Enqueue(*registration, event);
    to += (to.empty() ? "" : ", ") + IdOf(registration->endpoint);
  }
  for (const BusEvent &error : errors) Push(back, error);
  std::string missing;
  for (const api5::EndPoint *destination : unreachable) {
    missing += (missing.empty() ? "" : ", ") + IdOf(*destination);
  }
  QKLog::Debug("Routed %s from %s to [%s]%s%s", type.c_str(),
               self ? ("endpoint " + IdOf(self->endpoint)).c_str() : Describe(from).c_str(),
               to.c_str(), missing.empty() ? "" : ", unreachable: ", missing.c_str());
  return {};
}

Bus::Outcome Bus::SendEndPointList(const RegistrationKey &to) {
  QKSynchronized lock(this);
  Target target = TargetOf(to);
  // A sender that has not polled yet has no endpoint: its list is made when
  // its first poll takes it, with that poll's registration as the source and
  // among the endpoints.
  BusEvent list = target.registration ? BusEvent::EndPointList(target.registration->endpoint,
                                                               ChannelEndPoints(to.channel), true)
                                      : BusEvent::OwedEndPointList(true);
  if (!Fits(target, 1)) return Full(target);
  if (queuedBytes_ + list.bytes > settings_.maxQueuedBytes) return TooManyBytes();
  Push(target, list);
  QKLog::Debug("Sent the endpoint list of channel %s to %s", to.channel.c_str(),
               target.name.c_str());
  return {};
}

Bus::Outcome Bus::ReserveAnswer(const RegistrationKey &to, std::size_t bytes) {
  QKSynchronized lock(this);
  Target target = TargetOf(to);
  if (!Fits(target, 1)) return Full(target);
  if (queuedBytes_ + bytes > settings_.maxQueuedBytes) return TooManyBytes();
  return {};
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
