#pragma once

// The protocol floor of a round trip between two hosts through a broker:
// a broker of one thread over epoll that moves, with the byte counts of the
// real calls, exactly the exchanges of the request-service path and nothing
// else. Host A dispatches (request, reply) and the broker answers B's held
// poll with the event (delivery); B, on the thread that read it, dispatches
// back (request, reply) and polls again (poll); the broker answers A's held
// poll, and A polls again. Each host has a connection for its dispatches
// and one for its polls, as the library's request service has.

#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <thread>
#include <vector>

#include "Arrival.h"
#include "RawRelay.h"

namespace kestro_bench {

class EpollBrokerFloor {
 public:
  // `toB` are the byte counts of A's message to B, `toA` those of B's
  // message back.
  EpollBrokerFloor(const RelayBytes &toB, const RelayBytes &toA) : bytes_{toB, toA} {
    for (Connection &connection : connections_) {
      int pair[2];
      if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) std::abort();
      connection.client = pair[0];
      connection.broker = pair[1];
    }
    epoll_ = ::epoll_create1(0);
    if (epoll_ < 0) std::abort();
    for (int i = 0; i < kConnections; ++i) {
      Connection &connection = connections_[i];
      connection.in.resize(Expected(i));
      epoll_event event = {};
      event.events = EPOLLIN;
      event.data.u32 = static_cast<uint32_t>(i);
      if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, connection.broker, &event) != 0) std::abort();
    }
    broker_ = std::thread([this] { Broker(); });
    pollerA_ = std::thread([this] { PollerA(); });
    hostB_ = std::thread([this] { HostB(); });
  }
  ~EpollBrokerFloor() {
    for (Connection &connection : connections_) ::shutdown(connection.client, SHUT_RDWR);
    pollerA_.join();
    hostB_.join();
    broker_.join();
    for (Connection &connection : connections_) {
      ::close(connection.client);
      ::close(connection.broker);
    }
    ::close(epoll_);
  }
  EpollBrokerFloor(const EpollBrokerFloor &) = delete;
  EpollBrokerFloor &operator=(const EpollBrokerFloor &) = delete;

  // A's dispatch until A's poll has the message that B sent back.
  void RoundTrip() {
    const RelayBytes &out = bytes_[kToB];
    std::vector<char> request(out.request, 'q'), reply(out.reply);
    if (!SendAll(connections_[kSendA].client, request) ||
        !ReadExactly(connections_[kSendA].client, reply.data(), reply.size())) {
      std::abort();
    }
    arrival_.WaitFor(++expected_);
  }

 private:
  enum { kSendA, kPollA, kSendB, kPollB, kConnections };
  enum { kToB, kToA };

  struct Connection {
    int client = -1;
    int broker = -1;
    std::vector<char> in;  // the request being read
    std::size_t got = 0;
    bool held = false;  // a poll waits for an event
    int pending = 0;    // events waiting for a poll
  };

  static bool SendAll(int fd, const std::vector<char> &bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  // What connection `i` sends the broker per exchange.
  std::size_t Expected(int i) const {
    switch (i) {
      case kSendA:
        return bytes_[kToB].request;
      case kPollA:
        return bytes_[kToA].poll;
      case kSendB:
        return bytes_[kToA].request;
      default:
        return bytes_[kToB].poll;
    }
  }

  void Deliver(int poll, const RelayBytes &bytes) {
    Connection &to = connections_[poll];
    if (!to.held) {
      ++to.pending;
      return;
    }
    to.held = false;
    if (!SendAll(to.broker, std::vector<char>(bytes.delivery, 'd'))) stopped_ = true;
  }

  // One complete request of connection `i`.
  void Handle(int i) {
    Connection &connection = connections_[i];
    if (i == kSendA || i == kSendB) {
      const RelayBytes &bytes = bytes_[i == kSendA ? kToB : kToA];
      if (!SendAll(connection.broker, std::vector<char>(bytes.reply, 'r'))) stopped_ = true;
      Deliver(i == kSendA ? kPollB : kPollA, bytes);
      return;
    }
    connection.held = true;
    if (connection.pending > 0) {
      --connection.pending;
      Deliver(i, bytes_[i == kPollA ? kToA : kToB]);
    }
  }

  void Broker() {
    while (!stopped_) {
      std::array<epoll_event, kConnections> events;
      const int count = ::epoll_wait(epoll_, events.data(), kConnections, -1);
      if (count < 0) continue;  // EINTR
      for (int e = 0; e < count && !stopped_; ++e) {
        const int i = static_cast<int>(events[e].data.u32);
        Connection &connection = connections_[i];
        const ssize_t n = ::recv(connection.broker, connection.in.data() + connection.got,
                                 connection.in.size() - connection.got, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
          stopped_ = true;
          break;
        }
        if (n < 0) continue;
        connection.got += static_cast<std::size_t>(n);
        if (connection.got < connection.in.size()) continue;
        connection.got = 0;
        Handle(i);
      }
    }
  }

  void PollerA() {
    const RelayBytes &in = bytes_[kToA];
    const std::vector<char> poll(in.poll, 'p');
    std::vector<char> delivery(in.delivery);
    const int fd = connections_[kPollA].client;
    while (SendAll(fd, poll) && ReadExactly(fd, delivery.data(), delivery.size())) {
      arrival_.Signal();
    }
  }

  void HostB() {
    const RelayBytes &in = bytes_[kToB];
    const RelayBytes &out = bytes_[kToA];
    const std::vector<char> poll(in.poll, 'p'), request(out.request, 'q');
    std::vector<char> delivery(in.delivery), reply(out.reply);
    const int pollFd = connections_[kPollB].client;
    const int sendFd = connections_[kSendB].client;
    while (SendAll(pollFd, poll) && ReadExactly(pollFd, delivery.data(), delivery.size()) &&
           SendAll(sendFd, request) && ReadExactly(sendFd, reply.data(), reply.size())) {
    }
  }

  const std::array<RelayBytes, 2> bytes_;
  std::array<Connection, kConnections> connections_;
  int epoll_ = -1;
  bool stopped_ = false;  // the broker thread's own
  Arrival arrival_;
  long expected_ = 0;
  std::thread broker_;
  std::thread pollerA_;
  std::thread hostB_;
};

}  // namespace kestro_bench
