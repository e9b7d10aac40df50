#pragma once

namespace qkfoundation {
namespace posix {

// A signal from one thread to a wait of another on a descriptor (poll): once
// Set, Descriptor() stays readable for good, so a wait that begins after the
// Set sees it too. Over an eventfd that is never read.
class QKCancelEvent {
 public:
  // Throws the system error when no eventfd can be made.
  QKCancelEvent();
  ~QKCancelEvent();
  QKCancelEvent(const QKCancelEvent &) = delete;
  QKCancelEvent &operator=(const QKCancelEvent &) = delete;

  // Never throws and takes no lock, so it may be called under any lock.
  void Set() noexcept;
  bool IsSet() const noexcept;
  // Readable once Set; for poll beside the descriptor waited on.
  int Descriptor() const noexcept { return event_; }

 private:
  int event_;
};

}  // namespace posix
}  // namespace qkfoundation
