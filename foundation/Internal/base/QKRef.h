#pragma once

#include <type_traits>

#include "base/IQKType.h"

namespace qkfoundation {
namespace data {
class IQKString;
class IQKList;
class IQKMap;
class IQKData;
}  // namespace data

namespace base {

// Holders of the immutable value interfaces take Copy() of a raw pointer, so
// that a mutable object given to them is held as an immutable snapshot.
template <class T>
struct QKRefTakesCopy : std::false_type {};
template <>
struct QKRefTakesCopy<data::IQKString> : std::true_type {};
template <>
struct QKRefTakesCopy<data::IQKList> : std::true_type {};
template <>
struct QKRefTakesCopy<data::IQKMap> : std::true_type {};
template <>
struct QKRefTakesCopy<data::IQKData> : std::true_type {};

// Holds at most one owned reference to a T.
//
// Two ways in, never to be confused:
//  - QKRef<T>::Adopt(p) / QKAdopt(p) takes over the creation reference that a
//    Create factory (or Copy) hands out; no extra Retain.
//  - QKRef<T>(p) and assignment of a raw pointer take a reference of their
//    own: Copy() for IQKString, IQKList, IQKMap and IQKData, Retain otherwise.
// Reassignment hands the old referent to AutoRelease, so a pointer read from
// the holder stays valid until the current pool drains.
template <class T>
class QKRef {
 public:
  QKRef() noexcept = default;
  QKRef(std::nullptr_t) noexcept {}
  explicit QKRef(T *object) : object_(Take(object)) {}
  QKRef(const QKRef &other) : object_(Take(other.object_)) {}
  QKRef(QKRef &&other) noexcept : object_(other.object_) { other.object_ = nullptr; }
  template <class U, class = std::enable_if_t<std::is_convertible<U *, T *>::value>>
  QKRef(const QKRef<U> &other) : object_(Take(other.Get())) {}
  template <class U, class = std::enable_if_t<std::is_convertible<U *, T *>::value>>
  QKRef(QKRef<U> &&other) : object_(nullptr) {
    if (QKRefTakesCopy<T>::value && !std::is_same<T, U>::value) {
      object_ = Take(other.Get());
      other = nullptr;
    } else {
      object_ = other.Detach();
    }
  }
  ~QKRef() { IQKType::Release(Base(object_)); }

  // Takes over an owned reference.
  static QKRef Adopt(T *object) noexcept {
    QKRef ref;
    ref.object_ = object;
    return ref;
  }

  QKRef &operator=(T *object) {
    if (object != object_) Reset(Take(object));
    return *this;
  }
  QKRef &operator=(std::nullptr_t) { return *this = static_cast<T *>(nullptr); }
  QKRef &operator=(const QKRef &other) { return *this = other.object_; }
  QKRef &operator=(QKRef &&other) {
    if (this == &other) return *this;
    if (other.object_ == object_) {
      IQKType::Release(Base(other.Detach()));  // we already hold one reference
    } else {
      Reset(other.Detach());
    }
    return *this;
  }

  T *Get() const noexcept { return object_; }
  T *operator->() const noexcept { return object_; }
  T &operator*() const noexcept { return *object_; }
  operator T *() const noexcept { return object_; }
  explicit operator bool() const noexcept { return object_ != nullptr; }

  // Gives the reference into the current autorelease pool and becomes empty;
  // returns the former referent.
  T *AutoRelease() { return IQKType::AutoRelease(Detach()); }
  // Gives the reference to the caller and becomes empty.
  T *Detach() noexcept {
    T *object = object_;
    object_ = nullptr;
    return object;
  }

 private:
  static IQKType *Base(T *object) noexcept { return object; }
  static T *Take(T *object) {
    if (!object) return nullptr;
    if constexpr (QKRefTakesCopy<T>::value) {
      return static_cast<T *>(object->Copy());
    } else {
      return IQKType::Retain(object);
    }
  }
  void Reset(T *owned) {
    T *old = object_;
    object_ = owned;
    IQKType::AutoRelease(old);
  }

  T *object_ = nullptr;
};

// Adopts the creation reference of a Create factory.
template <class T>
QKRef<T> QKAdopt(T *object) noexcept {
  return QKRef<T>::Adopt(object);
}

}  // namespace base
}  // namespace qkfoundation
