/*
 * Checks the immutable and mutable maps together with the hash table beneath them: how hashes are
 * spread, how many buckets are chosen, and in which order entries come out. Iteration order is
 * treated as fixed behaviour, so the expected sequences follow from the spread hash, the bucket
 * count and the position within a chain. Keys with a chosen hash steer entries into known buckets;
 * string keys serve where content, copying or printing matters. The other tests cover null keys
 * and values, equality, factories and the independence of copies.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "ValueTestSupport.h"
#include "base/QKExceptions.h"
#include "data/IQKList.h"
#include "data/IQKMap.h"
#include "data/IQKMutableMap.h"
#include "data/IQKMutableString.h"
#include "data/IQKNumber.h"
#include "data/MutableMap.h"
#include "impl/HashMap.h"

namespace qkfoundation {
namespace valuetest {
namespace {

using base::QKRef;
using data::IQKMap;
using data::IQKMutableMap;
using impl::HashMap;

// An autoreleased key whose hash and id are both `hash`.
FixedHashKey *Key(uint32_t hash) {
  // The pool takes over the new key's only reference, so callers need not release it and the map's
  // references come on top of it.
  return IQKType::AutoRelease(new FixedHashKey(hash, int(hash)));
}

// The key ids in iteration order.
std::vector<int> Order(IQKMap *map) {
  std::vector<int> ids;
  for (IQKMap::Iterator *it = map->EntryIterator(); it->HasNext();) {
    // The cast is unchecked, so this helper may only be given maps whose keys are all FixedHashKey
    // objects.
    ids.push_back(static_cast<FixedHashKey *>(it->Next().key)->Id());
  }
  return ids;
}

int BucketsOf(IQKMutableMap *map) {
  // The table is reached through the concrete class, since the interface does not show the bucket
  // count.
  return static_cast<data::MutableMap *>(map)->Table().BucketCount();
}

class MapTest : public PoolTest {};

// The low bits of the spread hash select the bucket, so changing the function would reorder
// iteration in existing maps. For hash 1 the value 0x21E7 ends in the bits 111, which is bucket 7
// of 8; for hash 8, 0x10F3B gives bucket 3 of 8 and 11 of 16.
TEST(HashMapSpreadTest, PinnedValues) {
  const std::vector<std::pair<uint32_t, uint32_t>> spreads = {{0, 0},
                                                              {1, 0x21E7},
                                                              {2, 0x43CE},
                                                              {8, 0x10F3B},
                                                              {0x12345678, 0x5FF4A67B},
                                                              {0xFFFFFFFF, 0x03DA30D6}};
  for (const auto &pair : spreads) {
    FixedHashKey key(pair.first, 0);
    EXPECT_EQ(HashMap::HashKey(&key), pair.second) << std::hex << pair.first;
  }
}

TEST(HashMapSizingTest, BucketsForExpectedCounts) {
  // A table is filled to three quarters at most: 6 entries fit 8 buckets, 7 need 16, and 12 still
  // fit 16. The last row is three quarters of 2^30, the largest table; one entry more would need
  // 2^31 buckets, which an int cannot hold. Negative counts get the minimum of 8.
  const std::vector<std::pair<long long, int>> sizes = {
      {-1, 8},  {0, 8},   {6, 8},   {7, 16},  {12, 16},
      {13, 32}, {24, 32}, {25, 64}, {48, 64}, {805306368, 1 << 30}};
  for (const auto &size : sizes) EXPECT_EQ(HashMap::MinCapacity(size.first), size.second);
  EXPECT_THROW(HashMap::MinCapacity(805306369), base::QKOutOfMemory);
  EXPECT_THROW(HashMap::MinCapacity(INT_MAX), base::QKOutOfMemory);
}

// A hint is only a wish, so a huge one neither fails nor reserves huge memory but stops at 2048
// buckets. MinCapacity on its own throws for INT_MAX, so the cap has to be applied before the size
// is worked out.
TEST_F(MapTest, CapacityHintsAreCapped) {
  const std::vector<std::pair<int, int>> sizes = {
      {0, 8}, {6, 8}, {7, 16}, {13, 32}, {1024, 2048}, {1025, 2048}, {INT_MAX, 2048}};
  for (const auto &size : sizes) {
    EXPECT_EQ(BucketsOf(IQKMutableMap::Map(size.first)), size.second) << size.first;
  }
  EXPECT_EQ(ThrownMessage<base::QKIllegalArgument>([] { IQKMutableMap::Create(-1); }), "size < 0");
}

TEST_F(MapTest, IterationFollowsBucketsAndChains) {
  QKRef<IQKMutableMap> map = IQKMutableMap::Create(0);
  // Buckets of 8: 1 -> 7, 2 -> 6, 5 -> 1, 0 -> 0, and 8 and 9 share bucket 3.
  for (uint32_t hash : {1, 2}) map->Add(Key(hash), Key(hash));
  // Bucket 6 comes before bucket 7, so key 2 precedes key 1 although it was added later.
  EXPECT_EQ(Order(map), (std::vector<int>{2, 1}));
  // These four bring the count to 6, the most that 8 buckets take before growing.
  for (uint32_t hash : {8, 9, 5, 0}) map->Add(Key(hash), Key(hash));
  EXPECT_EQ(BucketsOf(map), 8);
  EXPECT_EQ(Order(map), (std::vector<int>{0, 5, 9, 8, 2, 1}));  // newest first in a chain
  // The seventh entry doubles the table first; 8 and 9 stay together in
  // bucket 11 of 16 and come out of the rehash reversed.
  map->Add(Key(3), Key(3));
  EXPECT_EQ(BucketsOf(map), 16);
  // With 16 buckets key 1 stays in bucket 7, key 2 moves to 14, and the pair 8 and 9 in bucket 11
  // falls between them.
  EXPECT_EQ(Order(map), (std::vector<int>{0, 5, 3, 1, 8, 9, 2}));
}

TEST_F(MapTest, EachRehashReversesAChainThatStaysTogether) {
  QKRef<IQKMutableMap> map = IQKMutableMap::Create(0);
  // 24 and 25 share bucket 3 of 8, of 16 and of 32.
  map->Add(Key(24), Key(24));
  map->Add(Key(25), Key(25));
  auto pairOrder = [&] {
    std::vector<int> order;
    for (int id : Order(map)) {
      // Filler keys may land in any bucket, even in the same chain, so they are dropped and just
      // the relative order of the pair is compared.
      if (id == 24 || id == 25) order.push_back(id);
    }
    return order;
  };
  EXPECT_EQ(pairOrder(), (std::vector<int>{25, 24}));
  // Two keys are present, so five fillers reach 7 entries and the first doubling, and six more
  // reach 13 and the second.
  uint32_t filler = 100;
  while (map->Count() < 7) map->Add(Key(filler), Key(filler)), ++filler;
  EXPECT_EQ(BucketsOf(map), 16);
  EXPECT_EQ(pairOrder(), (std::vector<int>{24, 25}));
  while (map->Count() < 13) map->Add(Key(filler), Key(filler)), ++filler;
  EXPECT_EQ(BucketsOf(map), 32);
  // The second rehash reverses the chain again, which brings back the order from before the first.
  EXPECT_EQ(pairOrder(), (std::vector<int>{25, 24}));
}

TEST_F(MapTest, AddKeepsTheOldValueAndSetKeepsTheFirstKey) {
  QKRef<IQKMutableMap> map = IQKMutableMap::Create(0);
  // Two separate objects with the same hash and id, which the map has to treat as one key.
  IQKType *first = IQKType::AutoRelease(new FixedHashKey(4, 1));
  IQKType *equal = IQKType::AutoRelease(new FixedHashKey(4, 1));
  IQKType *x = Str("x");
  IQKType *y = Str("y");
  map->Add(first, x);
  map->Add(equal, y);
  EXPECT_EQ(map->Get(first), x);
  // Set changes the value but leaves the stored key object alone, as the identity check on the
  // entry's key shows.
  map->Set(equal, y);
  EXPECT_EQ(map->Get(first), y);
  EXPECT_EQ(map->Count(), 1);
  EXPECT_EQ(map->EntryIterator()->Next().key, first);
  // Replace and Remove do nothing for an absent key; in particular Replace does not insert one.
  map->Replace(Key(99), x);
  map->Remove(Key(99));
  EXPECT_EQ(map->Count(), 1);
  map->Replace(equal, x);
  EXPECT_EQ(map->Get(first), x);
  map->Remove(equal);
  EXPECT_EQ(map->Count(), 0);
  EXPECT_EQ(first->RetainCount(), 1);  // the map let go of the key
}

TEST_F(MapTest, SettingTheStoredValueKeepsItAlive) {
  QKRef<IQKMutableMap> map = IQKMutableMap::Create(0);
  IQKType *key = Key(1);
  map->Set(key, IQKType::AutoRelease(new FixedHashKey(0, 0)));
  IQKType *value = map->Get(key);
  const int32_t count = value->RetainCount();
  // The value passed in is the one already stored. The new reference has to be taken before the
  // old one is dropped, and an unchanged count shows that the two balance.
  map->Set(key, map->Get(key));
  EXPECT_EQ(map->Get(key), value);
  EXPECT_EQ(value->RetainCount(), count);
}

TEST_F(MapTest, CopyableKeysAreStoredAsImmutableCopies) {
  QKRef<data::IQKMutableString> text = data::IQKMutableString::Create(0);
  text->Append(Str("key"));
  QKRef<IQKMutableMap> map = IQKMutableMap::Create(0);
  // The key is copied on entry. Otherwise the Append below would change the text of a stored key
  // while its entry stayed in the bucket chosen for the old hash.
  map->Set(text, Str("value"));
  text->Append(Str("-changed"));
  EXPECT_NE(map->Get(Str("key")), nullptr);
  // The object now reads key-changed, so it no longer finds the entry it was used to create.
  EXPECT_EQ(map->Get(text), nullptr);
  IQKType *stored = map->EntryIterator()->Next().key;
  EXPECT_NE(stored, static_cast<IQKType *>(text.Get()));
  EXPECT_EQ(dynamic_cast<data::IQKMutableString *>(stored), nullptr);
}

TEST_F(MapTest, NullKeysAreRefused) {
  QKRef<IQKMutableMap> map = IQKMutableMap::Create(0);
  map->Set(Str("k"), Str("v"));
  EXPECT_THROW(map->Add(nullptr, Str("v")), base::QKNullPtr);
  EXPECT_THROW(map->Set(nullptr, Str("v")), base::QKNullPtr);
  EXPECT_THROW(map->Remove(nullptr), base::QKNullPtr);
  // Reading with a null key gives null, and Replace treats it as an absent key; only the calls
  // that add or remove entries throw.
  EXPECT_EQ(map->Get(nullptr), nullptr);
  map->Replace(nullptr, Str("w"));
  EXPECT_EQ(map->Count(), 1);
}

TEST_F(MapTest, NullValuesCompareSafely) {
  IQKType *k = Str("k");
  IQKType *j = Str("j");
  auto mapOf = [](IQKType *key, IQKType *value) {
    IQKMutableMap *map = IQKMutableMap::Map(0);
    map->Set(key, value);
    return map;
  };
  // Get returns null both for a null value and for a missing key, so the count is what shows that
  // the entry exists.
  IQKMutableMap *nullUnderK = mapOf(k, nullptr);
  EXPECT_EQ(nullUnderK->Count(), 1);
  EXPECT_EQ(nullUnderK->Get(k), nullptr);
  EXPECT_TRUE(nullUnderK->Equals(mapOf(k, nullptr)));
  // Looking up k in the other map also yields null, so comparing the values alone would call these
  // maps equal. Equality has to check that the key is present.
  EXPECT_FALSE(nullUnderK->Equals(mapOf(j, nullptr)));
  EXPECT_FALSE(nullUnderK->Equals(mapOf(k, Str("x"))));
  EXPECT_FALSE(mapOf(k, Str("x"))->Equals(nullUnderK));
  EXPECT_TRUE(nullUnderK->ContainsValue(nullptr));
  EXPECT_FALSE(nullUnderK->ContainsValue(Str("x")));
  EXPECT_FALSE(mapOf(k, Str("x"))->ContainsValue(nullptr));
  EXPECT_EQ(DescribedAfterAddress(nullUnderK), " { count = 1, pairs = (\n\tk = (null)\n) }");
  QKRef<IQKMap> snapshot(nullUnderK);
  EXPECT_TRUE(snapshot->Equals(nullUnderK));
}

TEST_F(MapTest, EqualityIgnoresInsertionOrderAndHashIsTheCount) {
  IQKMap *ab = IQKMap::MapWithArgs(Str("a"), Str("1"), Str("b"), Str("2"), nullptr);
  IQKMap *ba = IQKMap::MapWithArgs(Str("b"), Str("2"), Str("a"), Str("1"), nullptr);
  EXPECT_TRUE(ab->Equals(ba));
  EXPECT_TRUE(ba->Equals(ab));
  EXPECT_EQ(ab->Hash(), 2u);
  EXPECT_FALSE(ab->Equals(IQKMap::MapWithArgs(Str("a"), Str("1"), Str("b"), Str("3"), nullptr)));
  EXPECT_FALSE(ab->Equals(IQKMap::MapWithArgs(Str("a"), Str("1"), nullptr)));
  EXPECT_FALSE(ab->Equals(nullptr));
  // An empty list is no map, so the type is part of the comparison.
  EXPECT_FALSE(ab->Equals(data::IQKList::ListWithArgs(nullptr)));
  EXPECT_TRUE(ab->ContainsValue(Str("2")));
  EXPECT_FALSE(ab->ContainsValue(Str("3")));
}

TEST_F(MapTest, DescriptionListsThePairs) {
  IQKMap *map = IQKMap::MapWithArgs(Str("a"), Str("x"), nullptr);
  EXPECT_EQ(Described(map).rfind("<qkfoundation::data::Map 0x", 0), 0u) << Described(map);
  EXPECT_EQ(DescribedAfterAddress(map), " { count = 1, pairs = (\n\ta = x\n) }");
  EXPECT_EQ(DescribedAfterAddress(IQKMutableMap::Map(0)), " { count = 0, pairs = (\n) }");
}

TEST_F(MapTest, FactoriesOfPairs) {
  IQKType *a = Str("a");
  IQKType *x = Str("x");
  // The arguments are read in pairs of key and value. The null ends the list in the place of the
  // value for b, so that incomplete pair is dropped.
  EXPECT_EQ(IQKMap::MapWithArgs(a, x, Str("b"), nullptr)->Count(), 1);
  EXPECT_EQ(IQKMap::MapWithArgs(nullptr, x, nullptr)->Count(), 0);
  EXPECT_EQ(IQKMap::MapWithArgs(a, nullptr)->Count(), 0);
  QKRef<IQKMap> one = IQKMap::CreateWithArgs(a, x, nullptr);
  EXPECT_EQ(one->Get(a), x);
  // The Create form leaves the holder as the sole owner, with no reference in the autorelease
  // pool.
  EXPECT_EQ(one->RetainCount(), 1);

  // Two string objects with equal text count as a duplicate key, and the first pair is kept, as
  // with Add.
  IQKType *keys[] = {a, Str("a")};
  IQKType *values[] = {x, Str("y")};
  IQKMap *firstWins = IQKMap::Map(keys, values, 2);
  EXPECT_EQ(firstWins->Count(), 1);
  EXPECT_EQ(firstWins->Get(a), x);

  IQKType *withNull[] = {a, nullptr};
  EXPECT_EQ(ThrownMessage<base::QKIllegalArgument>([&] { IQKMap::Create(keys, values, -1); }),
            "length < 0");
  EXPECT_THROW(IQKMap::Create(nullptr, values, 1), base::QKNullPtr);
  EXPECT_THROW(IQKMap::Create(keys, nullptr, 1), base::QKNullPtr);
  EXPECT_THROW(IQKMap::Create(withNull, values, 2), base::QKNullPtr);
  // The array factories refuse null values, although Set on a mutable map stores them.
  EXPECT_THROW(IQKMap::Create(keys, withNull, 2), base::QKNullPtr);
  EXPECT_EQ(IQKMap::Create(nullptr, nullptr, 0)->Count(), 0);
  EXPECT_THROW(IQKMap::Create(static_cast<IQKMap *>(nullptr)), base::QKNullPtr);
}

TEST_F(MapTest, CopiesAreImmutableSnapshots) {
  IQKMap *map = IQKMap::MapWithArgs(Str("a"), Str("x"), nullptr);
  QKRef<IQKMap> same = base::QKAdopt(map->Copy());
  EXPECT_EQ(same.Get(), map);

  // The editable map has its own table, so adding to it leaves the immutable source at one entry.
  IQKMutableMap *editable = map->MutableMap();
  editable->Set(Str("b"), Str("y"));
  EXPECT_EQ(map->Count(), 1);
  QKRef<IQKMap> snapshot = base::QKAdopt(editable->Copy());
  EXPECT_EQ(dynamic_cast<IQKMutableMap *>(snapshot.Get()), nullptr);
  editable->Clear();
  EXPECT_EQ(editable->Count(), 0);
  // Clearing leaves a usable table of the minimum size.
  EXPECT_EQ(BucketsOf(editable), 8);
  EXPECT_EQ(snapshot->Count(), 2);
  EXPECT_TRUE(snapshot->Get(Str("b"))->Equals(Str("y")));
}

TEST_F(MapTest, IteratorOfAnEmptyMapIsAtItsEnd) {
  IQKMap::Iterator *entries = IQKMutableMap::Map(0)->EntryIterator();
  EXPECT_FALSE(entries->HasNext());
  EXPECT_EQ(ThrownMessage<base::QKIllegalState>([&] { entries->Next(); }), "Iterator at end");
}

}  // namespace
}  // namespace valuetest
}  // namespace qkfoundation
