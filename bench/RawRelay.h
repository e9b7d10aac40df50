#pragma once

// The floor of relaying one client's message to another over Unix sockets:
// no values, no routing, only the bytes a relay moves. Each link joins a
// sender and a receiver through a relay thread. Per message the receiver
// asks for it (poll bytes) and the sender hands it in (request bytes); the
// relay answers the sender (reply bytes) and passes it on (delivery bytes).
// Benchmarks of a real relay measure the same byte counts against it.

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace kestro_bench {

// False when the stream ends first.
inline bool ReadExactly(int fd, char *buffer, std::size_t count) {
  for (std::size_t done = 0; done < count;) {
    const ssize_t n = ::recv(fd, buffer + done, count - done, 0);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

inline void WriteExactly(int fd, const char *buffer, std::size_t count) {
  for (std::size_t done = 0; done < count;) {
    const ssize_t n = ::send(fd, buffer + done, count - done, MSG_NOSIGNAL);
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
}

// The byte counts of one relayed message.
struct RelayBytes {
  std::size_t request = 0;   // sender to relay
  std::size_t reply = 0;     // relay to sender
  std::size_t poll = 0;      // receiver to relay
  std::size_t delivery = 0;  // relay to receiver
};

class RawRelay {
 public:
  RawRelay(int links, RelayBytes bytes) : bytes_(bytes) {
    for (int i = 0; i < links; ++i) {
      auto link = std::make_unique<Link>();
      if (::socketpair(AF_UNIX, SOCK_STREAM, 0, link->sender) != 0 ||
          ::socketpair(AF_UNIX, SOCK_STREAM, 0, link->receiver) != 0) {
        std::abort();
      }
      Link *raw = link.get();
      link->relay = std::thread([this, raw] { Relay(*raw); });
      links_.push_back(std::move(link));
    }
  }
  ~RawRelay() {
    for (auto &link : links_) {
      ::shutdown(link->sender[0], SHUT_RDWR);
      ::shutdown(link->receiver[0], SHUT_RDWR);
      link->relay.join();
      for (int fd : {link->sender[0], link->sender[1], link->receiver[0], link->receiver[1]}) {
        ::close(fd);
      }
    }
  }
  RawRelay(const RawRelay &) = delete;
  RawRelay &operator=(const RawRelay &) = delete;

  const RelayBytes &Bytes() const { return bytes_; }
  int Links() const { return static_cast<int>(links_.size()); }

  // The sender's side of link `i`: hands in one message, reads the reply.
  void Send(int i) {
    std::vector<char> out(bytes_.request, 'q');
    std::vector<char> in(bytes_.reply);
    WriteExactly(links_[i]->sender[0], out.data(), out.size());
    if (!ReadExactly(links_[i]->sender[0], in.data(), in.size())) std::abort();
  }
  // The receiver's side of link `i`: asks for one message and reads it.
  void Receive(int i) {
    std::vector<char> out(bytes_.poll, 'p');
    std::vector<char> in(bytes_.delivery);
    WriteExactly(links_[i]->receiver[0], out.data(), out.size());
    if (!ReadExactly(links_[i]->receiver[0], in.data(), in.size())) std::abort();
  }

 private:
  struct Link {
    int sender[2] = {-1, -1};    // [0] the sender's end, [1] the relay's
    int receiver[2] = {-1, -1};  // likewise
    std::thread relay;
  };

  void Relay(Link &link) {
    std::vector<char> poll(bytes_.poll), request(bytes_.request);
    const std::vector<char> reply(bytes_.reply, 'r'), delivery(bytes_.delivery, 'd');
    while (ReadExactly(link.receiver[1], poll.data(), poll.size()) &&
           ReadExactly(link.sender[1], request.data(), request.size())) {
      WriteExactly(link.sender[1], reply.data(), reply.size());
      WriteExactly(link.receiver[1], delivery.data(), delivery.size());
    }
  }

  const RelayBytes bytes_;
  std::vector<std::unique_ptr<Link>> links_;
};

}  // namespace kestro_bench
