#pragma once

#include <cstdint>

#include "base/IQKType.h"
#include "base/QKRef.h"
#include "base/QKTime.h"

namespace qkfoundation {
namespace data {

// A point in time as a reference-counted value.
class IQKDate : public IQKType {
 public:
  // Same object, or another date with an equal time.
  bool Equals(IQKType *other) override;
  // The whole seconds' low 32 bits.
  uint32_t Hash() override;
  // The local-time text of the whole seconds ("Thu Jan  1 00:00:00 1970").
  void Describe(IQKStringAppender &out) override;

  virtual qk_absolute_time_t GetTime() = 0;
  // Milliseconds to the nearest, halves away from zero; saturates, NaN 0.
  virtual int64_t GetMillis();

  // Null throws QKNullPtr.
  bool After(IQKDate *other);
  bool Before(IQKDate *other);

  // The current time.
  static qk_absolute_time_t Now();
  // Autoreleased dates of Now() and of t.
  static IQKDate *Date();
  static IQKDate *Date(qk_absolute_time_t t);
  // An owned date of t.
  static base::QKRef<IQKDate> Create(qk_absolute_time_t t);
};

}  // namespace data
}  // namespace qkfoundation
