#pragma once

namespace qkfoundation {
namespace posix {

// A wait until a descriptor has something to read (data, the end of the
// stream, an error) that another thread can cut short with Wake, over an
// eventfd. A Wake that comes before the Wait is not lost: that Wait returns
// at once.
class QKReadableWait {
 public:
  enum Outcome { kWoken, kReadable, kTimedOut };

  // Throws the system error when no eventfd can be made.
  QKReadableWait();
  ~QKReadableWait();
  QKReadableWait(const QKReadableWait &) = delete;
  QKReadableWait &operator=(const QKReadableWait &) = delete;

  // Waits for at most `seconds` (0 or less: a look without waiting) until
  // `fd` is readable or Wake is called; a Wake is used up by the Wait that
  // sees it. Goes on after EINTR with what is left of the time; other
  // failures throw the system error.
  Outcome Wait(int fd, double seconds);
  // Ends the current or the next Wait. Never throws and takes no lock, so
  // it may be called under any lock.
  void Wake() noexcept;

 private:
  int event_;
};

}  // namespace posix
}  // namespace qkfoundation
