#pragma once

// The raw relay floor (RawRelay.h) as benchmark bodies, for the benchmarks
// that measure a real path beside it in the same run.

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>
#include <vector>

#include "Arrival.h"
#include "RawRelay.h"

namespace kestro_bench {

// One-way latency: a send until the receiving thread has the message.
inline void RawRelayOneWay(benchmark::State &state, const RelayBytes &bytes) {
  using Clock = std::chrono::steady_clock;
  RawRelay relay(1, bytes);
  Arrival arrival;
  long expected = 0;
  std::thread receiver([&] {
    for (long i = 0;; ++i) {
      relay.Receive(0);
      arrival.Signal();
      if (i + 1 == static_cast<long>(state.max_iterations)) return;
    }
  });
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    relay.Send(0);
    arrival.WaitFor(++expected);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  receiver.join();
  state.counters["request_bytes"] = static_cast<double>(relay.Bytes().request);
  state.counters["delivery_bytes"] = static_cast<double>(relay.Bytes().delivery);
}

// Throughput: on each of `links` links at once, `burst` messages sent by
// one thread and received by another.
inline void RawRelayThroughput(benchmark::State &state, int links, int burst,
                               const RelayBytes &bytes) {
  RawRelay relay(links, bytes);
  for (auto _ : state) {
    std::vector<std::thread> threads;
    for (int i = 0; i < links; ++i) {
      threads.emplace_back([&, i] {
        for (int n = 0; n < burst; ++n) relay.Send(i);
      });
      threads.emplace_back([&, i] {
        for (int n = 0; n < burst; ++n) relay.Receive(i);
      });
    }
    for (std::thread &thread : threads) thread.join();
  }
  state.SetItemsProcessed(state.iterations() * links * burst);
}

}  // namespace kestro_bench
