// Allocation failure at every allocation of an operation: the operation
// either completes or throws std::bad_alloc leaving its target as it was, and
// nothing leaks (the sanitizer build checks leaks at exit).
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "FailingAllocations.h"
#include "MessageTestSupport.h"
#include "Messages/KestroMessageCommon.h"
#include "SampleMessages.h"
#include "kestro/EndPoint.h"
#include "kestro/MessageUtil.h"
#include "kestro/SuiteMessage.h"

// libb64's stream coders allocate their two buffers with new[] and leak the
// first when the second allocation fails. That is the dependency's own code
// (inline in its header), reached here only because this test makes
// allocations fail on purpose.
extern "C" __attribute__((visibility("default"))) const char *__lsan_default_suppressions() {
  return "leak:base64::encoder::encode\nleak:base64::decoder::decode\n";
}

namespace {

using failingallocations::t_allocationsBeforeFailure;
using failingallocations::t_failed;
using kestro_test::NamedMessage;
using ostrel::kestro::api5::EndPoint;
using ostrel::kestro::api5::KestroMessage;
using ostrel::kestro::api5::MessageUtil;

struct Disarm {
  ~Disarm() { t_allocationsBeforeFailure = -1; }
};

// Runs the operation with the n-th allocation failing, for n = 0, 1, ...
// until it makes fewer than n allocations. When the failure escapes, the
// target's description must be what it was before. An operation must
// allocate unless `mayNotAllocate` says that it need not.
void FailEachAllocation(const std::function<std::string()> &describe,
                        const std::function<void()> &operation, const std::string &what,
                        bool mayNotAllocate = false) {
  for (long n = 0;; ++n) {
    const std::string before = describe();
    bool escaped = false;
    {
      Disarm disarm;
      t_failed = false;
      t_allocationsBeforeFailure = n;
      try {
        operation();
      } catch (const std::bad_alloc &) {
        escaped = true;
      }
    }
    if (!t_failed) {
      if (!mayNotAllocate) {
        EXPECT_GT(n, 0) << what << ": no allocation made";
      }
      return;
    }
    if (escaped) {
      ASSERT_EQ(describe(), before) << what << ", allocation " << n;
    }
    ASSERT_LT(n, 100000) << what;
  }
}

TEST(AllocationFailure, EveryMessageOperation) {
  const auto filled = kestro_test::FilledMessages();
  const auto empty = kestro_test::EmptyMessages();
  for (std::size_t i = 0; i < filled.size(); ++i) {
    const auto source = filled[i].make();
    const std::string data =
        kestro_test::Written(source->GetDataSize(), [&](char *out) { source->GetData(out); });
    const std::string xml =
        kestro_test::Written(source->GetXmlSize(), [&](char *out) { source->ToXml(out); });
    const auto target = empty[i].make();
    const auto describe = [&] { return kestro_test::Describe(*target); };

    FailEachAllocation(
        describe, [&] { target->SetData(data.c_str()); }, filled[i].name + " SetData");
    FailEachAllocation(
        describe, [&] { delete source->Clone(); }, filled[i].name + " Clone");
    // The factory makes no request from its envelope, and may find that out
    // without allocating anything.
    const bool made = std::unique_ptr<KestroMessage>(MessageUtil::CreateMessage(xml.c_str())) != nullptr;
    FailEachAllocation(
        describe, [&] { delete MessageUtil::CreateMessage(xml.c_str()); },
        filled[i].name + " CreateMessage", !made);
    FailEachAllocation(
        describe, [&] { MessageUtil::SetAppId(*target, "a new id"); },
        filled[i].name + " SetAppId");
  }
}

TEST(AllocationFailure, AssignmentKeepsTheTarget) {
  ostrel::kestro::api5::SuiteMessage source("kestro.SuiteMessage.s");
  source.SetPayload("payload");
  EndPoint destination;
  destination.SetId("d");
  source.SetDestination(destination);
  ostrel::kestro::api5::SuiteMessage target("kestro.SuiteMessage.t");
  target.SetPayload("old");
  FailEachAllocation([&] { return kestro_test::Describe(target); }, [&] { target = source; },
                     "SuiteMessage assignment");
  FailEachAllocation([&] { return kestro_test::Describe(target); },
                     [&] { target.SetPayload("new payload"); }, "SetPayload");
  FailEachAllocation([&] { return kestro_test::Describe(target); },
                     [&] { target.SetDestinations(&destination, 1); }, "SetDestinations");
}

TEST(AllocationFailure, EndPointOperations) {
  EndPoint target;
  target.SetId("old");
  EndPoint source;
  source.SetId("new id");
  source.SetAppId("new app");
  const auto describe = [&] { return kestro_test::XmlOf(target); };
  FailEachAllocation(
      describe, [&] { target = source; }, "EndPoint assignment");
  FailEachAllocation(
      describe, [&] { target.SetAppVersion("9.9"); }, "SetAppVersion");
  FailEachAllocation(
      describe, [&] { EndPoint copy(source); }, "EndPoint copy");
  FailEachAllocation(
      describe, [&] { EndPoint::Create(kestro_test::XmlOf(source).c_str()); }, "EndPoint::Create");
  EndPoint *array = nullptr;
  FailEachAllocation(
      [&] { return std::to_string(reinterpret_cast<std::uintptr_t>(array)); },
      [&] { ostrel::kestro::impl::KestroMessageCommon::SetEndPoints(&source, 1, &array); },
      "SetEndPoints");
  delete[] array;
}

}  // namespace
