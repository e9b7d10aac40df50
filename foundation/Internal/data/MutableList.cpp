#include "data/MutableList.h"

#include <cstring>

#include "base/QKAssert.h"
#include "base/QKExceptions.h"
#include "base/QKMalloc.h"

namespace qkfoundation {
namespace data {
namespace {

// The position of the highest set bit, counted from 1 (x > 0).
int HighestBit(uint32_t x) {
  return 32 - __builtin_clz(x);
}

}  // namespace

MutableList::~MutableList() {
  for (int i = 0; i < count_; ++i) IQKType::Release(items_[i]);
  base::QKMalloc::Free(items_);
}

IQKList *MutableList::Copy() {
  return IQKList::Copy();
}

int MutableList::Count() {
  return count_;
}

IQKType *MutableList::Get(int index) {
  base::QKAssert::CheckIndex(index, static_cast<unsigned long>(count_));
  return items_[index];
}

void MutableList::Get(IQKType **out, util::QKRange range) {
  base::QKAssert::CheckRange(range, static_cast<unsigned long>(count_));
  if (range.length == 0) return;
  base::QKAssert::CheckNotNull(out);
  std::memcpy(out, items_ + range.location, range.length * sizeof(IQKType *));
}

void MutableList::Grow(long long needed) {
  if (needed > kMaxCount) base::QKOutOfMemory::Throw();
  const int wanted = needed < 8 ? 8 : static_cast<int>(needed);
  const int slots = 1 << HighestBit(static_cast<uint32_t>(wanted - 1));
  items_ = static_cast<IQKType **>(
      base::QKMalloc::Realloc(items_, static_cast<std::size_t>(slots) * sizeof(IQKType *)));
  capacity_ = slots;
}

IQKMutableList &MutableList::Add(int n, IQKType **items) {
  if (n == 0) return *this;
  base::QKAssert::CheckBlock(n, items);
  const long long needed = static_cast<long long>(count_) + n;
  // Refused before the items are read, so a count that cannot fit costs nothing.
  if (needed > kMaxCount) base::QKOutOfMemory::Throw();
  CheckItems(n, items);
  if (needed > capacity_) Grow(needed);
  for (int i = 0; i < n; ++i) items_[count_ + i] = IQKType::Retain(items[i]);
  count_ += n;
  return *this;
}

IQKMutableList &MutableList::Insert(int index, IQKType *item) {
  base::QKAssert::CheckIndex(index, static_cast<unsigned long>(count_) + 1);
  base::QKAssert::CheckNotNull(item);
  if (count_ >= capacity_) Grow(static_cast<long long>(count_) + 1);
  std::memmove(items_ + index + 1, items_ + index,
               static_cast<std::size_t>(count_ - index) * sizeof(IQKType *));
  items_[index] = IQKType::Retain(item);
  ++count_;
  return *this;
}

IQKMutableList &MutableList::Set(int index, IQKType *item) {
  base::QKAssert::CheckIndex(index, static_cast<unsigned long>(count_));
  base::QKAssert::CheckNotNull(item);
  IQKType *old = items_[index];
  items_[index] = IQKType::Retain(item);
  IQKType::Release(old);
  return *this;
}

IQKMutableList &MutableList::Remove(util::QKRange range) {
  base::QKAssert::CheckRange(range, static_cast<unsigned long>(count_));
  const int location = static_cast<int>(range.location);
  const int end = static_cast<int>(range.End());
  for (int i = location; i < end; ++i) IQKType::Release(items_[i]);
  std::memmove(items_ + location, items_ + end,
               static_cast<std::size_t>(count_ - end) * sizeof(IQKType *));
  count_ -= end - location;
  return *this;
}

}  // namespace data
}  // namespace qkfoundation
