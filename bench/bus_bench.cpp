// The broker's bus on its own: routing one suite message to N destinations
// on a channel of 4,096 registrations, half of them known and half naming
// nobody (each of those an error back to the sender). The bus's lock is held
// for the routing, so its time per destination is what one dispatch holds
// every other poll and dispatch up for; it should stay flat as N grows.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Bus.h"
#include "BusEvent.h"
#include "data/IQKString.h"
#include "kestro/EndPoint.h"
#include "ncomm/NCPoolScope.h"
#include "util/IQKLog.h"
#include "util/QKLog.h"

namespace {

using ostrel::kestro::api5::EndPoint;
using ostrel::kestro::broker::Bus;
using ostrel::kestro::broker::BusEvent;
using ostrel::kestro::broker::BusSettings;
using ostrel::kestro::broker::PollWaker;
using ostrel::kestro::broker::RegistrationKey;
using qkfoundation::data::IQKString;
using qkfoundation::ncomm::NCPoolScope;

constexpr int kRegistrations = 4096;
const char kType[] = "kestro.SuiteMessage.bench.Note";

class NoWaker : public PollWaker {
 public:
  void WakePoll() noexcept override {}
};

IQKString *S(const char *text) {
  return IQKString::UTF8String(text);
}

void BM_RouteToManyDestinations(benchmark::State &state) {
  // A line per arrival and per routing would be all the run measures.
  qkfoundation::util::QKLog::Default()->SetLogLevel(qkfoundation::util::IQKLog::ERROR);
  NCPoolScope setup;
  BusSettings settings;
  settings.idle = 0;
  Bus bus(settings);
  NoWaker waker;
  std::vector<Bus::Poll> polls(kRegistrations);
  for (int i = 0; i < kRegistrations; ++i) {
    bus.BeginPoll({"s" + std::to_string(i), "c"}, S("app"), S("1"), 1, &waker, polls[i]);
  }
  std::vector<BusEvent> taken;
  for (Bus::Poll &poll : polls) bus.Take(poll, taken, true);
  taken.clear();

  const int count = static_cast<int>(state.range(0));
  std::vector<EndPoint> destinations(count);
  for (int i = 0; i < count; ++i) {
    // Endpoint ids count from 1; every other one names nobody.
    const std::string id = i % 2 ? "nobody-" + std::to_string(i) : std::to_string(i / 2 + 2);
    destinations[i].SetId(id.c_str());
  }
  const RegistrationKey from{"s0", "c"};
  for (auto _ : state) {
    NCPoolScope pool;
    const BusEvent event = BusEvent::Routed(S(kType), S("app"), S("1"), S("<data/>"), nullptr);
    benchmark::DoNotOptimize(bus.RouteSuiteMessage(from, event, kType, destinations));
    state.PauseTiming();
    for (int i = 0; i <= count / 2 + 1 && i < kRegistrations; ++i) {
      bus.Take(polls[i], taken, true);
    }
    taken.clear();
    state.ResumeTiming();
  }
  state.SetComplexityN(count);
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_RouteToManyDestinations)
    ->RangeMultiplier(4)
    ->Range(64, 4096)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
