#ifndef KESTRO_CALLBACKSET_H
#define KESTRO_CALLBACKSET_H

#include <cstdint>
#include <set>
#include <utility>

namespace ostrel {
namespace kestro {
namespace impl {

// Orders (function, context) pairs by the function's address, then the
// context's, as numbers (pointers to unrelated functions have no order of
// their own).
struct CallbackOrder {
  template <class Callback>
  bool operator()(const std::pair<Callback, void *> &a, const std::pair<Callback, void *> &b) const {
    const auto key = [](const std::pair<Callback, void *> &entry) {
      return std::make_pair(reinterpret_cast<std::uintptr_t>(entry.first),
                            reinterpret_cast<std::uintptr_t>(entry.second));
    };
    return key(a) < key(b);
  }
};

// Callbacks of one kind with their contexts; the same function with two
// contexts is two entries.
template <class Callback>
using CallbackSet = std::set<std::pair<Callback, void *>, CallbackOrder>;

// Calls `call` with every element of `set` in the set's order. The set may
// change during a call: the pass goes on with the first element after the
// one just called, so an element may remove itself or the next one, and one
// added after it is called in the same pass.
template <class Set, class Call>
void ForEachInOrder(const Set &set, Call call) {
  for (auto next = set.begin(); next != set.end();) {
    const typename Set::value_type element = *next;
    call(element);
    next = set.upper_bound(element);
  }
}

}  // namespace impl
}  // namespace kestro
}  // namespace ostrel

#endif  // KESTRO_CALLBACKSET_H
