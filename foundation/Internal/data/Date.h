#pragma once

#include "data/IQKDate.h"

namespace qkfoundation {
namespace data {

// The one implementation of IQKDate: a time fixed at construction.
class Date : public IQKDate {
 public:
  explicit Date(qk_absolute_time_t time) : time_(time) {}

  qk_absolute_time_t GetTime() override;

 private:
  const qk_absolute_time_t time_;
};

}  // namespace data
}  // namespace qkfoundation
