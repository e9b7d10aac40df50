#include "impl/HashMap.h"

#include "base/QKAssert.h"
#include "base/QKExceptions.h"
#include "base/QKMalloc.h"
#include "base/QKTypeMemo.h"
#include "util/IQKCloning.h"

namespace qkfoundation {
namespace impl {
namespace {

HashMap::Entry **NewBuckets(long long count) {
  return static_cast<HashMap::Entry **>(
      base::QKMalloc::Malloc(static_cast<std::size_t>(count) * sizeof(HashMap::Entry *)));
}

// The stored form of a key: its own immutable copy when it can make one.
IQKType *StoredKey(IQKType *key) {
  if (auto *cloning = base::QKFastCast<util::IQKCloning>(key)) return cloning->Copy();
  return IQKType::Retain(key);
}

// Stores `value` in place of the entry's value; retaining first keeps a
// value that is already stored alive.
void ReplaceValue(HashMap::Entry *entry, IQKType *value) {
  IQKType *old = entry->value;
  entry->value = IQKType::Retain(value);
  IQKType::Release(old);
}

}  // namespace

HashMap::HashMap(int expected) : count_(0), buckets_(nullptr), mask_(0), threshold_(0) {
  const int buckets = MinCapacity(expected);
  SetBuckets(NewBuckets(buckets), buckets);
}

HashMap::~HashMap() {
  DestructAll();
  base::QKMalloc::Free(buckets_);
}

void HashMap::SetBuckets(Entry **buckets, int bucketCount) {
  buckets_ = buckets;
  mask_ = bucketCount - 1;
  threshold_ = static_cast<int>(static_cast<long long>(bucketCount) * 3 / 4);
}

int HashMap::MinCapacity(long long n) {
  const auto wanted = static_cast<long long>(static_cast<double>(n) / 0.75);
  long long buckets = 8;
  while (buckets < wanted) {
    buckets <<= 1;
    if (buckets > kMaxBuckets) base::QKOutOfMemory::Throw();
  }
  return static_cast<int>(buckets);
}

uint32_t HashMap::Spread(uint32_t hash) {
  // Wide arithmetic on purpose: the high bits made in the first step reach
  // the low 32 bits through the right shifts.
  const uint64_t h = hash;
  uint64_t x = ~(h << 9) + h;
  x ^= x >> 14;
  x += x << 4;
  return static_cast<uint32_t>(x ^ (x >> 10));
}

uint32_t HashMap::HashKey(IQKType *key) {
  return Spread(key->Hash());
}

HashMap::Entry *HashMap::FindEntry(uint32_t spread, IQKType *key) {
  if (!key) return nullptr;
  for (Entry *entry = *BucketOf(spread); entry; entry = entry->next) {
    if (key->Equals(entry->key)) return entry;
  }
  return nullptr;
}

HashMap::Entry *HashMap::CreateEntry(uint32_t spread, IQKType *key, IQKType *value) {
  if (count_ >= threshold_) {
    const long long doubled = 2LL * BucketCount();
    if (doubled > kMaxBuckets) base::QKOutOfMemory::Throw();
    Rehash(static_cast<int>(doubled));
  }
  auto *entry = static_cast<Entry *>(base::QKMalloc::Malloc(sizeof(Entry)));
  try {
    entry->key = StoredKey(key);
  } catch (...) {
    base::QKMalloc::Free(entry);
    throw;
  }
  entry->value = IQKType::Retain(value);
  Entry **head = BucketOf(spread);
  entry->next = *head;
  *head = entry;
  ++count_;
  return entry;
}

HashMap::Entry *HashMap::DestructEntry(Entry *entry) {
  Entry *next = entry->next;
  --count_;
  IQKType::Release(entry->value);
  IQKType::Release(entry->key);
  base::QKMalloc::Free(entry);
  return next;
}

void HashMap::DestructAll() {
  for (int i = 0; i <= mask_; ++i) {
    Entry *entry = buckets_[i];
    buckets_[i] = nullptr;
    while (entry) entry = DestructEntry(entry);
  }
}

void HashMap::Rehash(int newBucketCount) {
  if (newBucketCount > kMaxBuckets) base::QKOutOfMemory::Throw();
  Entry **fresh = NewBuckets(newBucketCount);
  const auto mask = static_cast<uint32_t>(newBucketCount - 1);
  for (int i = 0; i <= mask_; ++i) {
    Entry *entry = buckets_[i];
    while (entry) {
      Entry *next = entry->next;
      Entry **head = &fresh[HashKey(entry->key) & mask];
      entry->next = *head;
      *head = entry;
      entry = next;
    }
  }
  base::QKMalloc::Free(buckets_);
  SetBuckets(fresh, newBucketCount);
}

IQKType *HashMap::GetValue(IQKType *key) {
  if (!key) return nullptr;
  Entry *entry = FindEntry(HashKey(key), key);
  return entry ? entry->value : nullptr;
}

bool HashMap::ContainsValue(IQKType *value) {
  for (int i = 0; i <= mask_; ++i) {
    for (Entry *entry = buckets_[i]; entry; entry = entry->next) {
      if (value ? value->Equals(entry->value) : !entry->value) return true;
    }
  }
  return false;
}

data::IQKMap::Iterator *HashMap::EntryIterator() {
  return IQKType::AutoRelease(new EntryIter(this));
}

bool HashMap::Add(IQKType *key, IQKType *value) {
  base::QKAssert::CheckNotNull(key);
  const uint32_t spread = HashKey(key);
  if (FindEntry(spread, key)) return false;
  CreateEntry(spread, key, value);
  return true;
}

void HashMap::Set(IQKType *key, IQKType *value) {
  base::QKAssert::CheckNotNull(key);
  const uint32_t spread = HashKey(key);
  if (Entry *entry = FindEntry(spread, key)) {
    ReplaceValue(entry, value);
  } else {
    CreateEntry(spread, key, value);
  }
}

void HashMap::Replace(IQKType *key, IQKType *value) {
  if (!key) return;
  if (Entry *entry = FindEntry(HashKey(key), key)) ReplaceValue(entry, value);
}

void HashMap::Remove(IQKType *key) {
  base::QKAssert::CheckNotNull(key);
  for (Entry **link = BucketOf(HashKey(key)); *link; link = &(*link)->next) {
    if (key->Equals((*link)->key)) {
      Entry *entry = *link;
      *link = entry->next;
      DestructEntry(entry);
      return;
    }
  }
}

void HashMap::Clear() {
  DestructAll();
}

HashMap::EntryIter::EntryIter(HashMap *table) : table_(table), bucket_(-1), current_(nullptr) {
  NextChain();
}

void HashMap::EntryIter::NextChain() {
  while (!current_ && bucket_ < table_->mask_) current_ = table_->buckets_[++bucket_];
}

bool HashMap::EntryIter::HasNext() {
  return current_ != nullptr;
}

data::IQKMap::KeyValue HashMap::EntryIter::Next() {
  if (!current_) base::QKIllegalState::Throw("Iterator at end");
  const data::IQKMap::KeyValue pair{current_->key, current_->value};
  current_ = current_->next;
  NextChain();
  return pair;
}

}  // namespace impl
}  // namespace qkfoundation
