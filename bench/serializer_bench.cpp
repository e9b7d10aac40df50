// Serializing and deserializing one dispatch parameter map (ten entries, one
// of them the data text of 1 KiB or 16 KiB) over an in-memory channel, as the
// request service does for every dispatched event, and what the broker does
// with a dispatched event: read it, take its data text as UTF-8 (to read the
// destinations) and write it out again to the receiver.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "../tests/support/MemoryChannel.h"
#include "base/IQKAutoReleasePool.h"
#include "data/IQKMap.h"
#include "data/IQKMutableMap.h"
#include "data/IQKNumber.h"
#include "data/IQKString.h"
#include "io/IQKSerializer.h"
#include "io/Serializer.h"

namespace {

using kestro_test::MemoryChannel;
using namespace qkfoundation;
using data::IQKString;

// A data element's text: base64 lines with XML around them.
std::string DataText(std::size_t bytes) {
  std::string text = "<data><payload>";
  while (text.size() + 60 < bytes) text += "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWZnaGlqa2xtbm9wcXJz\n";
  text.resize(bytes - 7, 'Q');
  return text + "</data>";
}

base::QKRef<data::IQKMutableMap> DispatchParams(std::size_t dataBytes = 1024) {
  auto text = [](const std::string &s) { return IQKString::UTF8String(s.c_str()); };
  base::QKRef<data::IQKMutableMap> params = data::IQKMutableMap::Create(10);
  params->Set(text("type"), text("kestro.SuiteMessage.Bench"));
  params->Set(text("scope"), data::IQKNumber::Int(0));
  params->Set(text("appid"), text("com.example.bench"));
  params->Set(text("appversion"), text("5.0"));
  params->Set(text("data"), text(dataBytes == 1024 ? std::string(1024, 'd') : DataText(dataBytes)));
  params->Set(text("sessionid"), text("3F2504E0-4F89-11D3-9A0C-0305E82C3301"));
  params->Set(text("libversion"), data::IQKNumber::Int(1));
  params->Set(text("mode"), text("asynchronous"));
  params->Set(text("extensionid"), text("bench.extension"));
  params->Set(text("channel"), text("kestro.events"));
  return params;
}

void BM_SerializeDispatchParams(benchmark::State &state) {
  base::IQKAutoReleasePool *pool = base::IQKAutoReleasePool::Create();
  auto params = DispatchParams(static_cast<std::size_t>(state.range(0)));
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
BENCHMARK(BM_SerializeDispatchParams)->Arg(1024)->Arg(16384);

void BM_DeserializeDispatchParams(benchmark::State &state) {
  base::IQKAutoReleasePool *outer = base::IQKAutoReleasePool::Create();
  auto channel = MemoryChannel::Create();
  io::IQKSerializer *serializer = io::IQKSerializer::XW4Serializer(channel, channel);
  serializer->Serialize(DispatchParams(static_cast<std::size_t>(state.range(0))));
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
BENCHMARK(BM_DeserializeDispatchParams)->Arg(1024)->Arg(16384);

void BM_ForwardDispatchParams(benchmark::State &state) {
  base::IQKAutoReleasePool *outer = base::IQKAutoReleasePool::Create();
  auto in = MemoryChannel::Create();
  auto out = MemoryChannel::Create();
  io::IQKSerializer *serializer = io::IQKSerializer::XW4Serializer(in, out);
  io::IQKSerializer *writer = io::IQKSerializer::XW4Serializer(out, in);
  writer->Serialize(DispatchParams(static_cast<std::size_t>(state.range(0))));
  in->Rewind();
  IQKString *dataKey = IQKString::UTF8String("data");
  for (auto _ : state) {
    in->Replay();
    out->output.clear();
    base::IQKAutoReleasePool *pool = base::IQKAutoReleasePool::Create();
    auto *params = static_cast<data::IQKMap *>(serializer->Deserialize());
    auto *text = static_cast<IQKString *>(params->Get(dataKey));
    benchmark::DoNotOptimize(std::strlen(text->UTF8String()));
    serializer->Serialize(params);
    pool->Dispose();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out->output.size()));
  outer->Dispose();
}
BENCHMARK(BM_ForwardDispatchParams)->Arg(1024)->Arg(16384);

// The dearest map a bounded reader takes: as many entries as the bound lets
// through (range 0), keys as long as it lets through (range 1 bytes on the
// wire), all of one hash (the same first and last eight units and length),
// each differing from the others in the middle only. Building it compares
// every pair, so this is what the broker's bounds let one request cost.
void BM_DeserializeCollidingKeysAtTheBounds(benchmark::State &state) {
  base::IQKAutoReleasePool *outer = base::IQKAutoReleasePool::Create();
  const int entries = static_cast<int>(state.range(0));
  const std::size_t keyUnits = static_cast<std::size_t>(state.range(1)) - 8;
  auto channel = MemoryChannel::Create();
  auto put32 = [&](uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) channel->output.push_back(uint8_t(v >> shift));
  };
  put32(7);
  put32(static_cast<uint32_t>(entries));
  for (int i = 0; i < entries; ++i) {
    std::string key(keyUnits, 'm');
    const std::string number = std::to_string(i);
    key.replace(keyUnits / 2, number.size(), number);
    put32(4);
    put32(static_cast<uint32_t>(key.size()));
    channel->output.insert(channel->output.end(), key.begin(), key.end());
    channel->output.resize((channel->output.size() + 3) & ~std::size_t(3), 0);
    put32(0);  // null value
  }
  channel->Rewind();
  io::Serializer serializer(channel, channel);
  io::QKReadLimits limits;
  limits.entries = static_cast<std::size_t>(entries);
  limits.keyBytes = static_cast<std::size_t>(state.range(1));
  serializer.SetReadLimits(limits);
  for (auto _ : state) {
    channel->Replay();
    base::IQKAutoReleasePool *pool = base::IQKAutoReleasePool::Create();
    benchmark::DoNotOptimize(serializer.Deserialize());
    pool->Dispose();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * channel->output.size()));
  outer->Dispose();
}
// The broker's bounds (4,096 entries, keys of 256 bytes), and longer keys.
BENCHMARK(BM_DeserializeCollidingKeysAtTheBounds)
    ->Args({4096, 256})
    ->Args({4096, 1024})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
