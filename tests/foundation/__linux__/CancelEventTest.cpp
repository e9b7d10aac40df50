// A signal that a descriptor wait sees, and keeps showing once set.

#include <gtest/gtest.h>
#include <poll.h>

#include "__linux__/QKCancelEvent.h"

namespace {

using qkfoundation::posix::QKCancelEvent;

bool Readable(int fd) {
  pollfd entry = {fd, POLLIN, 0};
  return ::poll(&entry, 1, 0) == 1 && (entry.revents & POLLIN) != 0;
}

TEST(CancelEventTest, StaysSetForEveryLaterWait) {
  QKCancelEvent cancel;
  EXPECT_FALSE(cancel.IsSet());
  EXPECT_FALSE(Readable(cancel.Descriptor()));
  cancel.Set();
  cancel.Set();
  for (int look = 0; look < 3; ++look) {
    EXPECT_TRUE(cancel.IsSet());
    EXPECT_TRUE(Readable(cancel.Descriptor()));
  }
}

}  // namespace
