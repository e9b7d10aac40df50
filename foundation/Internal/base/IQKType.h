#pragma once

#include <atomic>
#include <cstdint>
#include <new>
#include <utility>

#include "base/QKMemory.h"

namespace qkfoundation {
namespace data {
class IQKString;
class IQKStringAppender;
}  // namespace data

// The root of every reference-counted object. A count of 1 or more is the
// number of owned references; a negative count marks an immortal object,
// which counting never touches and which is never freed.
//
// Objects are made only through QKMemory's forms (never on the stack, as a
// member or as a global). Member operations need a live object; the static
// forms below accept null.
class IQKType : public base::QKMemory {
 public:
  static constexpr int32_t kImmortalCount = INT32_MIN;
  // What RetainCount reports for an immortal object.
  static constexpr int32_t kImmortalRetainCount = 666;

  IQKType() noexcept : count_(1) {}
  // A copy is a new object with its own single reference.
  IQKType(const IQKType &) noexcept : count_(1) {}
  IQKType &operator=(const IQKType &) noexcept { return *this; }

  virtual ~IQKType();
  // Identity.
  virtual bool Equals(IQKType *other);
  // The address folded to 32 bits.
  virtual uint32_t Hash();
  // "<%& %#p>": class name and address.
  virtual void Describe(data::IQKStringAppender &out);

  IQKType *Retain();
  void Release();
  // Hands the caller's reference to the thread's current autorelease pool.
  IQKType *AutoRelease();
  int32_t RetainCount() const;
  // Autoreleased demangled name of the dynamic class.
  data::IQKString *ClassName();
  // Autoreleased text of Describe.
  data::IQKString *ToString();

  bool IsImmortal() const { return count_.load(std::memory_order_relaxed) < 0; }
  // Turns a freshly built object into an immortal one (QKMakeImmortal).
  void SetImmortal() { count_.store(kImmortalCount, std::memory_order_relaxed); }

  // Null-safe forms: null in, null out; RetainCount(null) is 0 and
  // ClassName(null) the literal "<nullptr>".
  template <class T>
  static T *Retain(T *object) {
    if (object) object->IQKType::Retain();
    return object;
  }
  static void Release(IQKType *object) {
    if (object) object->Release();
  }
  template <class T>
  static T *AutoRelease(T *object) {
    if (object) object->IQKType::AutoRelease();
    return object;
  }
  static int32_t RetainCount(const IQKType *object) { return object ? object->RetainCount() : 0; }
  static data::IQKString *ClassName(IQKType *object);

 private:
  std::atomic<int32_t> count_;
};

namespace base {

// Builds a T in the static buffer `where` with the immortal form and marks it
// immortal. The buffer must be suitably sized and aligned and live for the
// rest of the process.
template <class T, class... Args>
T *QKMakeImmortal(void *where, Args &&...args) {
  T *object = new (where, immortal) T(std::forward<Args>(args)...);
  object->SetImmortal();
  return object;
}

}  // namespace base
}  // namespace qkfoundation
