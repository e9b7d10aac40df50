/*
 * Exercises the immutable and mutable lists through their interfaces and goes to the concrete
 * mutable class just to read its capacity. Helpers build lists of consecutive numbers and turn a
 * list back into plain integers, so a test can compare contents, order and length in one step.
 * Parameterised tests cover range checks and insertion into full lists; the others take growth,
 * calls that pass a list to itself, ownership, copies and factories in turn. Several tests read
 * retain counts, so they depend on which references the autorelease pool holds and on number
 * values that are not shared objects.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ValueTestSupport.h"
#include "base/QKCast.h"
#include "base/QKExceptions.h"
#include "data/IQKIterator.h"
#include "data/IQKList.h"
#include "data/IQKMutableList.h"
#include "data/IQKNull.h"
#include "data/IQKNumber.h"
#include "data/MutableList.h"

namespace qkfoundation {
namespace valuetest {
namespace {

using base::QKRef;
using data::IQKList;
using data::IQKMutableList;
using data::IQKNumber;
using util::QKRange;

// A new (uncached) number object, autoreleased.
IQKType *Num(long long v) {
  return IQKNumber::Long(v);
}

// The values of a list of numbers, in order.
std::vector<long long> ValuesOf(IQKList *list) {
  std::vector<long long> values;
  for (int i = 0; i < list->Count(); ++i) {
    values.push_back(base::QKCast<IQKNumber>(list->Get(i))->LongValue());
  }
  return values;
}

// A mutable list of new numbers with the values first, first + 1 ...
QKRef<IQKMutableList> Numbers(int count, long long first = 100) {
  // Starting at 100 keeps the elements out of the small values that the number class serves from a
  // shared cache, and makes an element easy to tell from its index.
  QKRef<IQKMutableList> list = IQKMutableList::Create(0);
  for (int i = 0; i < count; ++i) list->Add(Num(first + i));
  return list;
}

int CapacityOf(IQKMutableList *list) {
  // Capacity is not part of the interface, so the list must really be a data::MutableList; the
  // static cast does not check this.
  return static_cast<data::MutableList *>(list)->Capacity();
}

class ListTest : public PoolTest {};

// A range is written as location, then length. The valid flag holds for a list of exactly 4
// elements, the size the test builds.
struct RangeCase {
  const char *name;
  QKRange range;
  bool valid;
};

class ListRangeTest : public PoolTest, public ::testing::WithParamInterface<RangeCase> {};

// Every operation that takes a range validates it the same way on a list of 4.
TEST_P(ListRangeTest, EveryRangeOperationValidatesAlike) {
  using Operation = std::function<void(IQKMutableList *, QKRange)>;
  IQKType *x = Num(7);
  // Each entry wraps one call behind the same signature, and its name is printed when an
  // expectation fails. A new operation that takes a range can be covered by adding an entry here.
  const std::vector<std::pair<const char *, Operation>> operations = {
      {"IndexOf", [x](IQKMutableList *l, QKRange r) { l->IndexOf(x, r); }},
      {"LastIndexOf", [x](IQKMutableList *l, QKRange r) { l->LastIndexOf(x, r); }},
      {"SubArray", [](IQKMutableList *l, QKRange r) { l->SubArray(r); }},
      {"Get",
       [](IQKMutableList *l, QKRange r) {
         // Four slots are enough for the longest valid range, {0, 4}. A refused range has to throw
         // before anything is written here.
         IQKType *out[4];
         l->Get(out, r);
       }},
      {"Remove", [](IQKMutableList *l, QKRange r) { l->Remove(r); }},
      {"RemoveInRange", [x](IQKMutableList *l, QKRange r) { l->RemoveInRange(x, r); }},
  };
  for (const auto &operation : operations) {
    // Each operation gets its own list, because the removing ones would otherwise leave fewer than
    // 4 elements for the next and change which ranges are valid.
    QKRef<IQKMutableList> list = Numbers(4);
    if (GetParam().valid) {
      EXPECT_NO_THROW(operation.second(list, GetParam().range)) << operation.first;
    } else {
      EXPECT_THROW(operation.second(list, GetParam().range), base::QKOutOfRange) << operation.first;
      // A refused range must not have removed anything before the exception left the call.
      EXPECT_EQ(list->Count(), 4) << operation.first;
    }
  }
}

// An empty range may start at the end, as {4, 0} does, but not beyond it, as {5, 0} does. {1, 4}
// ends at 5, one too far. In the two all-ones cases location plus length wraps round to 0 in 64
// bits, so a check that merely compared the sum with the count would let them through.
INSTANTIATE_TEST_SUITE_P(
    Ranges, ListRangeTest,
    ::testing::Values(RangeCase{"EmptyAtEnd", {4, 0}, true}, RangeCase{"Whole", {0, 4}, true},
                      RangeCase{"Tail", {2, 2}, true}, RangeCase{"OnePastEnd", {4, 1}, false},
                      RangeCase{"EmptyPastEnd", {5, 0}, false}, RangeCase{"TooLong", {1, 4}, false},
                      RangeCase{"LocationAllOnes", {UINT64_MAX, 1}, false},
                      RangeCase{"LengthAllOnes", {1, UINT64_MAX}, false}),
    [](const ::testing::TestParamInfo<RangeCase> &info) { return info.param.name; });

TEST_F(ListTest, OutOfRangeMessagesNameTheBounds) {
  QKRef<IQKMutableList> list = Numbers(4);
  // For a range the message reports its end, here 2 + 3 = 5, against the count of 4.
  EXPECT_EQ(ThrownMessage<base::QKOutOfRange>([&] {
              list->SubArray(QKRange{2, 3});
            }),
            "Index out of bounds 5  [0:4]");
  // Insert accepts the index equal to the count, so its exclusive bound is 5 for a list of 4,
  // where Get reports 4.
  EXPECT_EQ(ThrownMessage<base::QKOutOfRange>([&] { list->Insert(5, Num(1)); }),
            "Index out of bounds 5  [0:5]");
  EXPECT_EQ(ThrownMessage<base::QKOutOfRange>([&] { list->Get(4); }),
            "Index out of bounds 4  [0:4]");
  EXPECT_THROW(list->Get(-1), base::QKOutOfRange);
  EXPECT_THROW(list->Set(4, Num(1)), base::QKOutOfRange);
  EXPECT_THROW(list->Insert(-1, Num(1)), base::QKOutOfRange);
}

TEST_F(ListTest, GrowsInPowersOfTwoFromEight) {
  // The size passed to Create neither allocates nor steers later growth: after a hint of 100 the
  // first insertion still gives 8 slots.
  QKRef<IQKMutableList> list = IQKMutableList::Create(100);
  EXPECT_EQ(CapacityOf(list), 0);  // nothing allocated before the first insertion
  const std::vector<std::pair<int, int>> capacityAfter = {
      {1, 8}, {8, 8}, {9, 16}, {16, 16}, {17, 32}};
  int count = 0;
  // One list grows through all the rows, so the counts must be in ascending order. The rows sit on
  // both sides of each step: 8 elements still fit in 8 slots, and the ninth moves the list to 16.
  for (const auto &expected : capacityAfter) {
    while (count < expected.first) list->Add(Num(count++));
    EXPECT_EQ(CapacityOf(list), expected.second) << "after " << count;
  }
  QKRef<IQKMutableList> nine = IQKMutableList::Create(0);
  IQKType *items[9];
  for (auto &item : items) item = Num(1);
  // Adding in bulk picks a capacity that fits the whole request, so nine items lead to 16 slots
  // just as nine single insertions do.
  nine->Add(9, items);
  EXPECT_EQ(CapacityOf(nine), 16);
}

// The count must be a capacity the list grows to, such as 8 or 16, so that the list is full when
// the insertion comes. The index runs from 0 to the count inclusive.
struct InsertCase {
  int count;
  int index;
};

class ListInsertTest : public PoolTest, public ::testing::WithParamInterface<InsertCase> {};

// Inserting into a full list moves it to a larger array with the gap in place.
TEST_P(ListInsertTest, InsertIntoAFullListKeepsTheOrder) {
  const InsertCase c = GetParam();
  QKRef<IQKMutableList> list = Numbers(c.count);
  // Without a full list the insertion would only shift elements in place and the move to a larger
  // array would go untested, so the test stops here.
  ASSERT_EQ(CapacityOf(list), c.count);
  // The value -5 lies outside the cached small numbers; a shared object would not show the retain
  // count checked at the end.
  IQKType *inserted = Num(-5);
  list->Insert(c.index, inserted);
  std::vector<long long> expected;
  for (int i = 0; i < c.count; ++i) expected.push_back(100 + i);
  // For count 8 and index 3 this gives 100, 101, 102, -5, 103 and so on up to 107.
  expected.insert(expected.begin() + c.index, -5);
  EXPECT_EQ(ValuesOf(list), expected);
  EXPECT_EQ(list->Count(), c.count + 1);
  EXPECT_EQ(CapacityOf(list), 2 * c.count);
  EXPECT_EQ(inserted->RetainCount(), 2);  // the pool's and the list's
}

INSTANTIATE_TEST_SUITE_P(Counts, ListInsertTest,
                         ::testing::Values(InsertCase{8, 0}, InsertCase{8, 3}, InsertCase{8, 8},
                                           InsertCase{16, 0}, InsertCase{16, 9},
                                           InsertCase{16, 16}));

TEST_F(ListTest, GrowthPastTheLimitIsRefusedBeforeAnythingIsRead) {
  QKRef<IQKMutableList> list = Numbers(5);
  IQKType *items[1] = {Num(1)};
  // With 5 elements present, kMaxCount - 4 more would make kMaxCount + 1, one over the limit. The
  // array holds a single pointer, so reading the items before checking the total would run far
  // past its end.
  EXPECT_THROW(list->Add(IQKMutableList::kMaxCount - 4, items), base::QKOutOfMemory);
  EXPECT_THROW(list->SetSize(IQKMutableList::kMaxCount + 1), base::QKOutOfMemory);
  EXPECT_EQ(list->Count(), 5);
  EXPECT_EQ(CapacityOf(list), 8);
}

// Under AddressSanitizer a scan that used the freed object would stop the run.
TEST_F(ListTest, RemovingAnElementBorrowedFromTheListKeepsItAliveDuringTheScan) {
  QKRef<IQKMutableList> list = IQKMutableList::Create(0);
  list->Add(Num(1));
  list->Add(IQKNumber::CreateLong(2000));  // held by the list alone
  list->Add(Num(3));
  // The scenario needs an element whose last reference is the list's own; with another owner, the
  // removal could not destroy it.
  ASSERT_EQ(list->Get(1)->RetainCount(), 1);
  // The argument is the very element being removed. Once its slot is released, the comparison with
  // the following elements still needs it, so the list has to hold it until the scan ends.
  list->Remove(list->Get(1));
  EXPECT_EQ(ValuesOf(list), (std::vector<long long>{1, 3}));

  list->Insert(0, IQKNumber::CreateLong(4000));
  // The same hazard in the range form: the match is at index 0, and two more elements are compared
  // after it.
  list->RemoveInRange(list->Get(0), QKRange{0, 3});
  EXPECT_EQ(ValuesOf(list), (std::vector<long long>{1, 3}));
}

TEST_F(ListTest, RemoveByValueTakesEveryEqualElement) {
  IQKType *x = Num(1);
  IQKType *y = Num(2);
  IQKType *items[] = {x, y, Num(1)};
  QKRef<IQKMutableList> list = IQKMutableList::Create(0);
  list->Add(3, items);
  list->Remove(x);
  EXPECT_EQ(ValuesOf(list), (std::vector<long long>{2}));
  // The cast selects the overload that takes an element. A null matches nothing and is not an
  // error, unlike a null collection.
  list->Remove(static_cast<IQKType *>(nullptr));
  EXPECT_EQ(list->Count(), 1);
}

TEST_F(ListTest, CollectionOperationsOfTheListItself) {
  QKRef<IQKMutableList> list = Numbers(2);
  // The source grows while it is being appended, so only the two elements present at the start may
  // be copied.
  list->AddAll(list);
  EXPECT_EQ(ValuesOf(list), (std::vector<long long>{100, 101, 100, 101}));
  QKRef<IQKMutableList> other = Numbers(2);
  // Opening the gap at index 1 moves the source's own 101, yet the inserted pair must still read
  // 100, 101.
  other->InsertAll(1, other);
  EXPECT_EQ(ValuesOf(other), (std::vector<long long>{100, 100, 101, 101}));
  // Here the collection that says what to remove shrinks during the removal, and the list must
  // still end up empty.
  list->RemoveAll(list);
  EXPECT_EQ(list->Count(), 0);
  EXPECT_THROW(list->AddAll(nullptr), base::QKNullPtr);
  EXPECT_THROW(list->RemoveAll(nullptr), base::QKNullPtr);
  EXPECT_THROW(list->InsertAll(0, nullptr), base::QKNullPtr);
}

TEST_F(ListTest, SearchesInRanges) {
  IQKType *x = Num(9);
  IQKType *items[] = {Num(1), Num(2), Num(3), Num(4), x};
  IQKList *list = IQKList::List(5, items);
  // IndexOf counts from the start of the list even when given a range, so the element at index 4
  // is reported as 4, while LastIndexOf reports 4 - 2 = 2 for the same range.
  EXPECT_EQ(list->IndexOf(x, QKRange{2, 3}), 4);
  EXPECT_EQ(list->LastIndexOf(x, QKRange{2, 3}), 2);  // the offset from the range's location
  // The range {0, 4} covers indexes 0 to 3 and so stops just before x.
  EXPECT_EQ(list->IndexOf(x, QKRange{0, 4}), -1);
  EXPECT_EQ(list->LastIndexOf(Num(1)), 0);
  EXPECT_EQ(list->IndexOf(Num(4)), 3);
  EXPECT_TRUE(list->Contains(Num(3)));
  EXPECT_FALSE(list->Contains(Num(5)));
  EXPECT_FALSE(list->Contains(nullptr));
  EXPECT_TRUE(list->ContainsAll(IQKList::ListWithArgs(Num(4), Num(1), nullptr)));
  EXPECT_FALSE(list->ContainsAll(IQKList::ListWithArgs(Num(4), Num(6), nullptr)));
  // An empty collection is contained in any list, as there is no element that could be missing.
  EXPECT_TRUE(list->ContainsAll(IQKList::ListWithArgs(nullptr)));
}

TEST_F(ListTest, SetSizePadsWithTheNullObject) {
  QKRef<IQKMutableList> list = IQKMutableList::Create(0);
  // Growing fills the new slots with the shared null object, so a caller never reads a null
  // pointer from a slot.
  list->SetSize(3);
  ASSERT_EQ(list->Count(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(list->Get(i), data::IQKNull::Null());
    EXPECT_EQ(Described(list->Get(i)), "null");
  }
  list->SetSize(1);
  EXPECT_EQ(list->Count(), 1);
  EXPECT_EQ(ThrownMessage<base::QKIllegalArgument>([&] { list->SetSize(-1); }), "size < 0");
}

TEST_F(ListTest, SetRetainsTheNewItemFirst) {
  QKRef<IQKMutableList> list = IQKMutableList::Create(0);
  list->Add(IQKNumber::CreateLong(77));
  // The list holds the only reference to this number. Releasing the old item before retaining the
  // new one would destroy the object that is about to be stored.
  list->Set(0, list->Get(0));
  EXPECT_EQ(list->Get(0)->RetainCount(), 1);
  EXPECT_EQ(ValuesOf(list), (std::vector<long long>{77}));
}

TEST_F(ListTest, EqualityComparesElementsAndHashIsTheCount) {
  IQKType *items[] = {Num(1), Num(2)};
  IQKList *immutable = IQKList::List(2, items);
  QKRef<IQKMutableList> mutableList = Numbers(2, 1);
  EXPECT_TRUE(immutable->Equals(mutableList));
  EXPECT_TRUE(mutableList->Equals(immutable));
  EXPECT_EQ(immutable->Hash(), 2u);
  // The lists 3, 4 and 1, 2 hash alike because only the count enters the hash; Equals has to tell
  // them apart.
  EXPECT_EQ(Numbers(2, 3)->Hash(), immutable->Hash());
  EXPECT_FALSE(immutable->Equals(Numbers(2, 3)));
  EXPECT_FALSE(immutable->Equals(Numbers(3, 1)));
  EXPECT_FALSE(immutable->Equals(nullptr));
  EXPECT_FALSE(immutable->Equals(Num(2)));
}

TEST_F(ListTest, DescriptionListsEachElement) {
  IQKType *items[] = {Str("a"), Str("b")};
  IQKList *list = IQKList::List(2, items);
  // The address differs from run to run, so the text is checked in two parts: up to 0x here, and
  // after the address below.
  EXPECT_EQ(Described(list).rfind("<qkfoundation::data::List 0x", 0), 0u) << Described(list);
  EXPECT_EQ(DescribedAfterAddress(list), " { count = 2, values = (\n\t0 : a\n\t1 : b\n) }");
  EXPECT_EQ(DescribedAfterAddress(IQKMutableList::List(0)), " { count = 0, values = (\n) }");
}

TEST_F(ListTest, IteratorsWalkForwardAndBackward) {
  QKRef<IQKMutableList> list = Numbers(3);
  std::vector<long long> forward;
  for (data::IQKIterator *it = list->Iterator(); it->HasNext();) {
    forward.push_back(base::QKCast<IQKNumber>(it->Next())->LongValue());
  }
  EXPECT_EQ(forward, (std::vector<long long>{100, 101, 102}));
  std::vector<long long> backward;
  for (data::IQKIterator *it = list->ReverseIterator(); it->HasNext();) {
    backward.push_back(base::QKCast<IQKNumber>(it->Next())->LongValue());
  }
  EXPECT_EQ(backward, (std::vector<long long>{102, 101, 100}));

  data::IQKIterator *shrinking = list->Iterator();
  // The iterator was made for 3 elements and now 1 is left. The first Next still finds index 0;
  // the second asks for index 1 and gets the range error, not the end-of-iteration error expected
  // below.
  list->Remove(QKRange{1, 2});
  shrinking->Next();
  EXPECT_THROW(shrinking->Next(), base::QKOutOfRange);

  data::IQKIterator *empty = IQKMutableList::List(0)->ReverseIterator();
  EXPECT_FALSE(empty->HasNext());
  EXPECT_EQ(ThrownMessage<base::QKIllegalState>([&] { empty->Next(); }), "current_ == limit_");
}

TEST_F(ListTest, CopiesAreImmutableSnapshots) {
  IQKType *items[] = {Num(1)};
  IQKList *list = IQKList::List(1, items);
  // Copying an immutable list hands back the same object with one more reference, which QKAdopt
  // takes over without retaining again. The count of 2 is the pool's reference plus this one.
  QKRef<IQKList> same = base::QKAdopt(list->Copy());
  EXPECT_EQ(same.Get(), list);
  EXPECT_EQ(list->RetainCount(), 2);

  QKRef<IQKMutableList> mutableList = Numbers(2);
  QKRef<IQKList> snapshot = mutableList;  // the holder takes Copy()
  // A failed cast shows that the holder has a separate immutable list, which the later Add cannot
  // reach.
  EXPECT_EQ(dynamic_cast<IQKMutableList *>(snapshot.Get()), nullptr);
  mutableList->Add(Num(5));
  EXPECT_EQ(ValuesOf(snapshot), (std::vector<long long>{100, 101}));
}

TEST_F(ListTest, FactoriesCheckTheirItems) {
  IQKType *items[] = {Num(1), nullptr};
  EXPECT_EQ(ThrownMessage<base::QKIllegalArgument>([&] { IQKList::Create(-1, items); }),
            "length < 0");
  EXPECT_THROW(IQKList::Create(2, nullptr), base::QKNullPtr);
  EXPECT_THROW(IQKList::Create(2, items), base::QKNullPtr);
  // A null array is accepted when the length is 0, since no item is read.
  EXPECT_EQ(IQKList::Create(0, nullptr)->Count(), 0);
  EXPECT_THROW(IQKList::Create(static_cast<data::IQKCollection *>(nullptr)), base::QKNullPtr);
  EXPECT_EQ(ThrownMessage<base::QKIllegalArgument>([] { IQKMutableList::Create(-1); }), "size < 0");

  QKRef<IQKMutableList> list = Numbers(1);
  EXPECT_EQ(ThrownMessage<base::QKIllegalArgument>([&] { list->Add(-1, items); }), "length < 0");
  // The first item is valid and the second is null. The count of 1 checked at the end shows that
  // the items are examined before any is appended.
  EXPECT_THROW(list->Add(2, items), base::QKNullPtr);
  EXPECT_THROW(list->Insert(0, nullptr), base::QKNullPtr);
  EXPECT_THROW(list->Set(0, nullptr), base::QKNullPtr);
  EXPECT_EQ(list->Count(), 1);
}

TEST_F(ListTest, ArgumentListsEndAtTheFirstNull) {
  IQKType *a = Num(1);
  IQKType *b = Num(2);
  EXPECT_EQ(IQKList::ListWithArgs(nullptr)->Count(), 0);
  // The 3 after the null is ignored. Argument lists carry no length, so a call without the closing
  // null would read past its arguments.
  EXPECT_EQ(ValuesOf(IQKList::ListWithArgs(a, b, nullptr, Num(3))), (std::vector<long long>{1, 2}));
  EXPECT_EQ(ValuesOf(IQKList::CreateWithArgs(a, nullptr)), (std::vector<long long>{1}));
  EXPECT_EQ(ValuesOf(IQKList::CreateWithArgs(a, b, nullptr)), (std::vector<long long>{1, 2}));
  // The source is a temporary that is gone after this statement, so the new list must hold its own
  // references to the elements.
  QKRef<IQKList> fromCollection = IQKList::Create(Numbers(3));
  EXPECT_EQ(ValuesOf(fromCollection), (std::vector<long long>{100, 101, 102}));
  EXPECT_EQ(ValuesOf(fromCollection->SubArray(QKRange{1, 2})), (std::vector<long long>{101, 102}));
}

}  // namespace
}  // namespace valuetest
}  // namespace qkfoundation
