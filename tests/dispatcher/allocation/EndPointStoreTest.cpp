// The endpoint list that the receive path stores, with one allocation of
// the test thread failing at a time: the list is stored whole or not at
// all, and a refresh that it answers ends either way. A program of its own,
// since it replaces the allocation functions. Needs the process configured
// with the fixture's texts (DispatcherFixture.h).
#include <new>
#include <string>
#include <vector>

#include "../CallRecorder.h"
#include "../DispatcherFixture.h"
#include "../EndPointLists.h"
#include "EventData.h"
#include "FailingAllocations.h"
#include "MIVOEventListener.h"

namespace dispatchertest {
namespace {

using ostrel::kestro::impl::MIVOEventListener;
using ostrel::kestro::servicemgr::EventData;
using failingallocations::t_allocationsBeforeFailure;
using failingallocations::t_failed;

using EndPointStoreTest = DispatcherTest;

void CountRefresh(void *context) {
  ++*static_cast<int *>(context);
}

// A list that the parser reads in place, and one too long for that, whose
// reading allocates.
struct ListCase {
  const char *name;
  std::size_t appIdLength;  // of the last endpoint
};

class ListStoreTest : public EndPointStoreTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(ListStoreTest, AListenerStoresTheListWholeOrNotAtAllAndEndsTheRefreshItAnswers) {
  const EndPoint oldSelf = MakeEndPoint("7", kAppId);
  const std::vector<EndPoint> oldList = {MakeEndPoint("8", "com.example.A"),
                                         MakeEndPoint("9", "com.example.B")};
  const EndPoint newSelf = MakeEndPoint("17", kAppId);
  const std::string longAppId(GetParam().appIdLength, 'e');
  const std::vector<EndPoint> newList = {MakeEndPoint("18", "com.example.C"),
                                         MakeEndPoint("19", "com.example.D"),
                                         MakeEndPoint("20", longAppId.c_str())};
  const kestro_test::BrokerEvent answer = EndPointList(true, newSelf, newList);
  EventData event;
  event.type = answer.type;
  event.appId = answer.appId;
  event.appVersion = answer.appVersion;
  event.data = answer.data;
  int refreshes = 0;
  dispatcher_->AddRefreshEndPointsCallback(CountRefresh, &refreshes);
  // The event listener of the receive path, on this thread.
  MIVOEventListener routing(Internal());

  bool keptTheOldListAndEndedTheRefresh = false;
  for (long before = 0;; ++before) {
    Internal().SetEndPoints(oldSelf, oldList.size(), oldList.data());
    dispatcher_->RefreshEndPoints();
    ASSERT_TRUE(dispatcher_->IsRefreshPending()) << before;
    refreshes = 0;
    t_failed = false;
    t_allocationsBeforeFailure = before;
    routing.Finished(event);
    t_allocationsBeforeFailure = -1;
    const bool failed = t_failed;

    KestroMessageErrorCode result = MESSAGE_ERROR_FAILED;
    const std::vector<EndPoint> cache = Cached(&result, *dispatcher_);
    ASSERT_EQ(result, MESSAGE_ERROR_NONE) << before;
    const EndPoint self = dispatcher_->GetSelfEndPoint();
    const bool kept = self == oldSelf && cache == oldList;
    const bool stored = self == newSelf && cache == newList;
    ASSERT_TRUE(kept || stored) << "allocation " << before << ": own endpoint " << XmlOf(self)
                                << " with " << cache.size() << " cached";
    if (stored) {
      EXPECT_FALSE(dispatcher_->IsRefreshPending()) << before;
      EXPECT_TRUE(dispatcher_->IsDispatcherReady()) << before;
    }
    if (kept) {
      // Also when the list could not be read: it may have been the answer,
      // and nothing else would end the wait.
      EXPECT_FALSE(dispatcher_->IsRefreshPending()) << before;
      if (!dispatcher_->IsRefreshPending()) keptTheOldListAndEndedTheRefresh = true;
      EXPECT_EQ(refreshes, 0) << before;
    }
    if (!failed) {
      EXPECT_TRUE(stored);
      EXPECT_EQ(refreshes, 1);
      break;
    }
  }
  // A failure while the parsed answer was stored still ended the refresh.
  EXPECT_TRUE(keptTheOldListAndEndedTheRefresh);
}

INSTANTIATE_TEST_SUITE_P(Lists, ListStoreTest,
                         ::testing::Values(ListCase{"Short", 13}, ListCase{"Long", 8000}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(EndPointStoreTest, SetEndPointsReplacesTheOwnEndPointAndTheCacheTogether) {
  const EndPoint oldSelf = MakeEndPoint("7", kAppId);
  const std::vector<EndPoint> oldList = {MakeEndPoint("8", "com.example.A")};
  const EndPoint newSelf = MakeEndPoint("17", kAppId);
  const std::vector<EndPoint> newList = {MakeEndPoint("18", "com.example.C"),
                                         MakeEndPoint("19", "com.example.D")};
  for (long before = 0;; ++before) {
    Internal().SetEndPoints(oldSelf, oldList.size(), oldList.data());
    t_failed = false;
    t_allocationsBeforeFailure = before;
    bool threw = false;
    try {
      Internal().SetEndPoints(newSelf, newList.size(), newList.data());
    } catch (std::bad_alloc &) {
      threw = true;
    }
    t_allocationsBeforeFailure = -1;
    KestroMessageErrorCode result = MESSAGE_ERROR_FAILED;
    const std::vector<EndPoint> cache = Cached(&result, *dispatcher_);
    const EndPoint self = dispatcher_->GetSelfEndPoint();
    if (!t_failed) {
      EXPECT_FALSE(threw);
      EXPECT_EQ(self, newSelf);
      EXPECT_EQ(cache, newList);
      break;
    }
    EXPECT_TRUE(threw) << before;
    EXPECT_EQ(self, oldSelf) << before;
    EXPECT_EQ(cache, oldList) << before;
  }
}

}  // namespace
}  // namespace dispatchertest
