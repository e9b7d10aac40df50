#pragma once

#include <cstddef>
#include <typeinfo>

#include "base/IQKType.h"

namespace qkfoundation {
namespace base {

// Remembers, for the last N pairs seen, an answer that depends only on an
// object's class and on which of its IQKType parts the pointer names (an
// object may hold several): what dynamic_cast gives, or which interface of
// several comes first. A failed dynamic_cast walks the class's bases
// comparing type names, so asking again is dear; looking up a pair costs one
// comparison of type_info addresses. Not shared between threads.
template <class Answer, int N>
class QKTypeMemo {
 public:
  // The answer for object's pair, from `work(object)` the first time.
  template <class Work>
  Answer Recall(IQKType *object, Work work) {
    const std::type_info *type = &typeid(*object);
    const std::ptrdiff_t part = Offset(dynamic_cast<void *>(object), object);
    for (const Seen &seen : seen_) {
      if (seen.type == type && seen.part == part) return seen.answer;
    }
    const Answer answer = work(object);
    seen_[next_] = Seen{type, part, answer};
    next_ = (next_ + 1) % N;
    return answer;
  }

  // From one address to another, and back: how an answer names an interface
  // of the object relative to the pointer it was asked with.
  static std::ptrdiff_t Offset(const void *from, const void *to) {
    return static_cast<const char *>(to) - static_cast<const char *>(from);
  }
  static void *Moved(void *from, std::ptrdiff_t offset) { return static_cast<char *>(from) + offset; }

 private:
  struct Seen {
    const std::type_info *type = nullptr;
    std::ptrdiff_t part = 0;  // where the pointer sits in the whole object
    Answer answer{};
  };

  Seen seen_[N];
  int next_ = 0;
};

// dynamic_cast<T *>(object), remembered per thread for the last few pairs of
// class and part that were cast to T.
template <class T>
T *QKFastCast(IQKType *object) {
  struct Answer {
    bool is = false;
    std::ptrdiff_t offset = 0;  // from object to its T
  };
  using Memo = QKTypeMemo<Answer, 4>;
  if (!object) return nullptr;
  thread_local Memo memo;
  const Answer answer = memo.Recall(object, [](IQKType *o) {
    T *typed = dynamic_cast<T *>(o);
    return typed ? Answer{true, Memo::Offset(o, typed)} : Answer{};
  });
  return answer.is ? static_cast<T *>(Memo::Moved(object, answer.offset)) : nullptr;
}

}  // namespace base
}  // namespace qkfoundation
