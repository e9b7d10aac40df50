// Serializing and deserializing one dispatch parameter map (ten entries, one
// of them a 1 KiB text) over an in-memory channel, as the request service
// does for every dispatched event.
#include <benchmark/benchmark.h>

#include <string>

#include "../tests/support/MemoryChannel.h"
#include "base/IQKAutoReleasePool.h"
#include "data/IQKMutableMap.h"
#include "data/IQKNumber.h"
#include "data/IQKString.h"
#include "io/IQKSerializer.h"

namespace {

using kestro_test::MemoryChannel;
using namespace qkfoundation;
using data::IQKString;

base::QKRef<data::IQKMutableMap> DispatchParams() {
  auto text = [](const std::string &s) { return IQKString::UTF8String(s.c_str()); };
  base::QKRef<data::IQKMutableMap> params = data::IQKMutableMap::Create(10);
  params->Set(text("type"), text("kestro.SuiteMessage.Bench"));
  params->Set(text("scope"), data::IQKNumber::Int(0));
  params->Set(text("appid"), text("com.example.bench"));
  params->Set(text("appversion"), text("5.0"));
  params->Set(text("data"), text(std::string(1024, 'd')));
  params->Set(text("sessionid"), text("3F2504E0-4F89-11D3-9A0C-0305E82C3301"));
  params->Set(text("libversion"), data::IQKNumber::Int(1));
  params->Set(text("mode"), text("asynchronous"));
  params->Set(text("extensionid"), text("bench.extension"));
  params->Set(text("channel"), text("kestro.events"));
  return params;
}

void BM_SerializeDispatchParams(benchmark::State &state) {
  base::IQKAutoReleasePool *pool = base::IQKAutoReleasePool::Create();
  auto params = DispatchParams();
  auto channel = MemoryChannel::Create();
  io::IQKSerializer *serializer = io::IQKSerializer::XW4Serializer(channel, channel);
  for (auto _ : state) {
    channel->output.clear();
    channel->writeSizes.clear();
    // The map's entry iterator is autoreleased: one pool per value.
    base::IQKAutoReleasePool *pass = base::IQKAutoReleasePool::Create();
    serializer->Serialize(params);
    pass->Dispose();
    benchmark::DoNotOptimize(channel->output.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * channel->output.size()));
  pool->Dispose();
}
BENCHMARK(BM_SerializeDispatchParams);

void BM_DeserializeDispatchParams(benchmark::State &state) {
  base::IQKAutoReleasePool *outer = base::IQKAutoReleasePool::Create();
  auto channel = MemoryChannel::Create();
  io::IQKSerializer *serializer = io::IQKSerializer::XW4Serializer(channel, channel);
  serializer->Serialize(DispatchParams());
  channel->Rewind();
  for (auto _ : state) {
    channel->Replay();
    // One pool per value, as the receive loop opens one per pass.
    base::IQKAutoReleasePool *pool = base::IQKAutoReleasePool::Create();
    benchmark::DoNotOptimize(serializer->Deserialize());
    pool->Dispose();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * channel->output.size()));
  outer->Dispose();
}
BENCHMARK(BM_DeserializeDispatchParams);

}  // namespace

BENCHMARK_MAIN();
