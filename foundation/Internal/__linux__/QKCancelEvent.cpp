#include "__linux__/QKCancelEvent.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include "system/PosixError.h"

namespace qkfoundation {
namespace posix {

QKCancelEvent::QKCancelEvent() : event_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (event_ == -1) system::PosixError::Throw("eventfd");
}

QKCancelEvent::~QKCancelEvent() {
  ::close(event_);
}

void QKCancelEvent::Set() noexcept {
  const uint64_t one = 1;
  // Refused only with the counter at its maximum, which is readable anyway.
  (void)!::write(event_, &one, sizeof one);
}

bool QKCancelEvent::IsSet() const noexcept {
  pollfd fd = {event_, POLLIN, 0};
  return ::poll(&fd, 1, 0) == 1 && (fd.revents & POLLIN) != 0;
}

}  // namespace posix
}  // namespace qkfoundation
