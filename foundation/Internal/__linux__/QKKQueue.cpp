#include "__linux__/QKKQueue.h"

#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <map>
#include <mutex>
#include <utility>

namespace qkfoundation {
namespace posix {
namespace {

// What one (queue, descriptor, filter) registration holds. epoll keys its
// interest by descriptor alone, so the two filters of a descriptor share one
// epoll registration whose mask this table decides.
struct Registration {
  bool active = false;
  bool enabled = false;
  bool oneShot = false;
  void *udata = nullptr;
};

struct Entry {
  Registration read;
  Registration write;
  bool inEpoll = false;
  bool lastWasRead = false;  // alternate when both filters are ready
};

std::mutex g_lock;
// Never destroyed: a thread may still use a queue while the process exits.
std::map<std::pair<int, int>, Entry> &g_table = *new std::map<std::pair<int, int>, Entry>;

constexpr uint16_t kSupportedFlags =
    KEvent::kAdd | KEvent::kDelete | KEvent::kEnable | KEvent::kDisable | KEvent::kOneShot;

bool Live(const Registration &r) {
  return r.active && r.enabled;
}

// Brings the epoll registration of `fd` in line with the entry.
int Apply(int kq, int fd, Entry &entry) {
  uint32_t mask = 0;
  if (Live(entry.read)) mask |= EPOLLIN | EPOLLRDHUP;
  if (Live(entry.write)) mask |= EPOLLOUT;
  if (mask == 0) {
    if (entry.inEpoll && epoll_ctl(kq, EPOLL_CTL_DEL, fd, nullptr) < 0 && errno != ENOENT &&
        errno != EBADF) {
      return -1;
    }
    entry.inEpoll = false;
    return 0;
  }
  epoll_event event = {};
  event.events = mask;
  event.data.fd = fd;
  int op = entry.inEpoll ? EPOLL_CTL_MOD : EPOLL_CTL_ADD;
  int result = epoll_ctl(kq, op, fd, &event);
  // epoll forgets a descriptor when it is closed; a new one may reuse the
  // number, and an entry may predate a registration made elsewhere.
  if (result < 0 && op == EPOLL_CTL_MOD && errno == ENOENT) {
    result = epoll_ctl(kq, EPOLL_CTL_ADD, fd, &event);
  } else if (result < 0 && op == EPOLL_CTL_ADD && errno == EEXIST) {
    result = epoll_ctl(kq, EPOLL_CTL_MOD, fd, &event);
  }
  if (result == 0) entry.inEpoll = true;
  return result;
}

int Change(int kq, const KEvent &change) {
  if (change.filter != KEvent::kFilterRead && change.filter != KEvent::kFilterWrite) {
    errno = ENOSYS;  // no epoll equivalent for the other filters
    return -1;
  }
  if ((change.flags & ~kSupportedFlags) != 0) {
    errno = ENOSYS;
    return -1;
  }
  if ((change.flags & KEvent::kAdd) && (change.flags & KEvent::kDelete)) {
    errno = EINVAL;
    return -1;
  }
  if (change.ident > static_cast<uintptr_t>(INT_MAX)) {
    errno = EBADF;
    return -1;
  }
  int fd = static_cast<int>(change.ident);
  std::lock_guard<std::mutex> lock(g_lock);
  Entry &entry = g_table[{kq, fd}];
  Entry before = entry;
  Registration &r = change.filter == KEvent::kFilterRead ? entry.read : entry.write;
  if (change.flags & KEvent::kAdd) {
    if (!r.active) r.enabled = true;
    r.active = true;
    r.udata = change.udata;
    r.oneShot = (change.flags & KEvent::kOneShot) != 0;
  } else if (!r.active) {
    if (!entry.read.active && !entry.write.active) g_table.erase({kq, fd});
    errno = ENOENT;
    return -1;
  }
  if (change.flags & KEvent::kDelete) r = Registration();
  if (change.flags & KEvent::kEnable) r.enabled = true;
  if (change.flags & KEvent::kDisable) r.enabled = false;
  if (Apply(kq, fd, entry) < 0) {
    int error = errno;
    entry = before;
    if (!entry.read.active && !entry.write.active) g_table.erase({kq, fd});
    errno = error;
    return -1;
  }
  if (!entry.read.active && !entry.write.active) g_table.erase({kq, fd});
  return 0;
}

int TimeoutMillis(const timespec *timeout) {
  if (!timeout) return -1;
  if (timeout->tv_sec < 0) return 0;
  // Rounded up, so a wait never ends before its time.
  long long ms = (timeout->tv_nsec + 999999) / 1000000;
  if (timeout->tv_sec >= INT_MAX / 1000) return INT_MAX;
  ms += static_cast<long long>(timeout->tv_sec) * 1000;
  return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

int Wait(int kq, KEvent *out, const timespec *timeout) {
  epoll_event event = {};
  int count = epoll_wait(kq, &event, 1, TimeoutMillis(timeout));
  if (count <= 0) return count;
  int fd = event.data.fd;
  std::lock_guard<std::mutex> lock(g_lock);
  auto found = g_table.find({kq, fd});
  if (found == g_table.end()) return 0;  // deleted meanwhile
  Entry &entry = found->second;
  bool problem = (event.events & (EPOLLHUP | EPOLLERR)) != 0;
  bool readReady = Live(entry.read) && ((event.events & (EPOLLIN | EPOLLRDHUP)) != 0 || problem);
  bool writeReady = Live(entry.write) && ((event.events & EPOLLOUT) != 0 || problem);
  if (!readReady && !writeReady) return 0;
  bool useRead = readReady && (!writeReady || !entry.lastWasRead);
  entry.lastWasRead = useRead;
  Registration &r = useRead ? entry.read : entry.write;
  *out = KEvent();
  out->ident = static_cast<uintptr_t>(fd);
  out->filter = useRead ? KEvent::kFilterRead : KEvent::kFilterWrite;
  out->udata = r.udata;
  if (r.oneShot) out->flags |= KEvent::kOneShot;
  if (problem || (useRead && (event.events & EPOLLRDHUP))) out->flags |= KEvent::kEof;
  if (useRead) {
    int available = 0;
    if (ioctl(fd, FIONREAD, &available) == 0) out->data = available;
  }
  if (r.oneShot) {
    r = Registration();
    Apply(kq, fd, entry);
    if (!entry.read.active && !entry.write.active) g_table.erase(found);
  }
  return 1;
}

}  // namespace

int QKKQueue() {
  int kq = epoll_create1(EPOLL_CLOEXEC);
  if (kq >= 0) {
    // The number may have served a queue that was closed since.
    std::lock_guard<std::mutex> lock(g_lock);
    g_table.erase(g_table.lower_bound({kq, INT_MIN}), g_table.upper_bound({kq, INT_MAX}));
  }
  return kq;
}

int QKKEvent(int kq, const KEvent *change, KEvent *event, const timespec *timeout) {
  if (change && Change(kq, *change) < 0) return -1;
  if (!event) return 0;
  *event = KEvent();
  return Wait(kq, event, timeout);
}

}  // namespace posix
}  // namespace qkfoundation
