#pragma once

#include <cstdint>
#include <ctime>

namespace qkfoundation {
namespace posix {

// One kernel event filter registration or report, laid out like the BSD
// record. Only the read and write filters exist here; they are carried by an
// epoll instance.
struct KEvent {
  uintptr_t ident;  // the descriptor
  int16_t filter;
  uint16_t flags;
  uint32_t fflags;
  intptr_t data;  // bytes readable (read filter)
  void *udata;

  static constexpr int16_t kFilterRead = -1;
  static constexpr int16_t kFilterWrite = -2;

  static constexpr uint16_t kAdd = 0x0001;
  static constexpr uint16_t kDelete = 0x0002;
  static constexpr uint16_t kEnable = 0x0004;
  static constexpr uint16_t kDisable = 0x0008;
  static constexpr uint16_t kOneShot = 0x0010;
  // Reported: the peer hung up or the descriptor is in error.
  static constexpr uint16_t kEof = 0x8000;
};

// The kqueue calls over epoll. They return -1 with errno set on failure:
// ENOSYS for a filter or flag that has no equivalent here.
int QKKQueue();
// Applies `change` (when not null), then, when `event` is not null, waits
// for at most one event until `timeout` (null: no limit). Returns the number
// of events stored (0 or 1).
int QKKEvent(int kq, const KEvent *change, KEvent *event, const timespec *timeout);

}  // namespace posix
}  // namespace qkfoundation
