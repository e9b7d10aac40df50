#pragma once

#include <cstdint>

#include "data/IQKMap.h"

namespace qkfoundation {
namespace impl {

// The chained hash table embedded in every map. Buckets are a power of two
// of at least 8; the table doubles before an insertion that finds the count
// at the threshold (3/4 of the buckets) and never shrinks. New entries go to
// the head of their chain, and a rehash walks the old chains from their
// heads, so chains that stay together come out reversed: the iteration order
// is part of what the table guarantees.
class HashMap {
 public:
  struct Entry {
    Entry *next;
    IQKType *key;    // owned: the key's Copy() when copyable, else retained
    IQKType *value;  // retained, possibly null
  };

  // The entry iterator of a map; borrows the table.
  class EntryIter : public data::IQKMap::Iterator {
   public:
    explicit EntryIter(HashMap *table);
    bool HasNext() override;
    data::IQKMap::KeyValue Next() override;

   private:
    // Moves to the head of the next non-empty bucket when the chain ended.
    void NextChain();

    HashMap *table_;
    int bucket_;
    Entry *current_;
  };

  // The most buckets a table may have.
  static constexpr long long kMaxBuckets = 1LL << 30;

  // A table sized for `expected` entries.
  explicit HashMap(int expected);
  ~HashMap();
  HashMap(const HashMap &) = delete;
  HashMap &operator=(const HashMap &) = delete;

  int Count() const { return count_; }
  int BucketCount() const { return mask_ + 1; }
  int Threshold() const { return threshold_; }

  // Borrowed; null for an absent or null key.
  IQKType *GetValue(IQKType *key);
  bool ContainsValue(IQKType *value);
  // Autoreleased.
  data::IQKMap::Iterator *EntryIterator();
  // Inserts unless an equal key is present; returns whether it inserted.
  bool Add(IQKType *key, IQKType *value);
  void Set(IQKType *key, IQKType *value);
  void Replace(IQKType *key, IQKType *value);
  void Remove(IQKType *key);
  void Clear();
  void Rehash(int newBucketCount);

  // The bucket count for n expected entries: the first of 8, 16, 32 ... not
  // below trunc(n / 0.75); more than kMaxBuckets throws QKOutOfMemory.
  static int MinCapacity(long long n);
  // The spread of a 32-bit hash, in unsigned 64-bit arithmetic.
  static uint32_t Spread(uint32_t hash);
  // The spread of the key's Hash().
  static uint32_t HashKey(IQKType *key);
  // The entry of a key equal to `key` in the bucket of `spread`; null when
  // none or for a null key.
  Entry *FindEntry(uint32_t spread, IQKType *key);
  // Inserts without looking for an equal key.
  Entry *CreateEntry(uint32_t spread, IQKType *key, IQKType *value);
  // Releases the entry's value, then its key, frees the node and lowers the
  // count; returns the next entry of its chain. The caller unlinks it.
  Entry *DestructEntry(Entry *entry);
  // Removes every entry, bucket by bucket, each chain from its head.
  void DestructAll();

 private:
  Entry **BucketOf(uint32_t spread) { return &buckets_[spread & static_cast<uint32_t>(mask_)]; }
  void SetBuckets(Entry **buckets, int bucketCount);

  int count_;
  Entry **buckets_;
  int mask_;
  int threshold_;
};

}  // namespace impl
}  // namespace qkfoundation
