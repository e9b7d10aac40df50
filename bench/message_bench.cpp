// The message model's main road against the floor of the same work done
// straight with the dependencies: writing a suite message (one rapidxml
// print), reading it back (one rapidxml parse), and its payload (one libb64
// decode, one libb64 encode). Prints each ratio to its floor at the end.
#include <cstdio>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <b64/decode.h>
#include <b64/encode.h>
#include <benchmark/benchmark.h>
#include <rapidxml/rapidxml.hpp>
#include <rapidxml/rapidxml_print.hpp>

#include "kestro/EndPoint.h"
#include "kestro/MessageUtil.h"
#include "kestro/SuiteMessage.h"

namespace {

using ostrel::kestro::api5::EndPoint;
using ostrel::kestro::api5::KestroMessage;
using ostrel::kestro::api5::MessageUtil;
using ostrel::kestro::api5::SuiteMessage;

std::string PayloadBytes() {
  std::mt19937 random(1);
  std::string bytes(1024, '\0');
  for (char &b : bytes) b = static_cast<char>(random());
  return bytes;
}

EndPoint MakeEndPoint(const char *id, const char *appId) {
  EndPoint endPoint;
  endPoint.SetId(id);
  endPoint.SetAppId(appId);
  endPoint.SetAppVersion("5.0.1");
  return endPoint;
}

// A suite message with a 1 KiB payload and two destinations.
SuiteMessage MakeMessage() {
  SuiteMessage message("kestro.SuiteMessage.document.Changed");
  MessageUtil::SetAppId(message, "com.example.Editor");
  MessageUtil::SetAppVersion(message, "5.0.1");
  const std::string payload = PayloadBytes();
  message.SetPayload(payload.data(), payload.size());
  message.SetSource(MakeEndPoint("17", "com.example.Editor"));
  const EndPoint destinations[] = {MakeEndPoint("18", "com.example.Viewer"),
                                   MakeEndPoint("19", "com.example.Printer")};
  message.SetDestinations(destinations, 2);
  return message;
}

std::string XmlOf(const KestroMessage &message) {
  std::vector<char> xml(message.GetXmlSize());
  message.ToXml(xml.data());
  return xml.data();
}

std::string PayloadText(const SuiteMessage &message) {
  const std::string data = [&] {
    std::vector<char> buffer(message.GetDataSize());
    message.GetData(buffer.data());
    return std::string(buffer.data());
  }();
  const std::size_t begin = data.find("<payload>") + 9;
  return data.substr(begin, data.find("</payload>") - begin);
}

void ToXml(benchmark::State &state) {
  const SuiteMessage message = MakeMessage();
  std::vector<char> out;
  for (auto _ : state) {
    out.resize(message.GetXmlSize());
    message.ToXml(out.data());
    benchmark::DoNotOptimize(out.data());
  }
}

void ToXmlFloor(benchmark::State &state) {
  std::string text = XmlOf(MakeMessage());
  auto document = std::make_unique<rapidxml::xml_document<>>();
  document->parse<rapidxml::parse_no_data_nodes>(&text[0]);
  std::string out;
  for (auto _ : state) {
    out.clear();
    rapidxml::print(std::back_inserter(out), *document->first_node(), rapidxml::print_no_indenting);
    benchmark::DoNotOptimize(out.data());
  }
}

void CreateMessage(benchmark::State &state) {
  const std::string xml = XmlOf(MakeMessage());
  for (auto _ : state) {
    std::unique_ptr<KestroMessage> message(MessageUtil::CreateMessage(xml.c_str()));
    benchmark::DoNotOptimize(message.get());
  }
}

void CreateMessageFloor(benchmark::State &state) {
  const std::string xml = XmlOf(MakeMessage());
  std::vector<char> buffer;
  for (auto _ : state) {
    auto document = std::make_unique<rapidxml::xml_document<>>();
    buffer.assign(xml.c_str(), xml.c_str() + xml.size() + 1);
    document->parse<rapidxml::parse_no_data_nodes>(buffer.data());
    benchmark::DoNotOptimize(document->first_node());
  }
}

void GetPayload(benchmark::State &state) {
  const SuiteMessage message = MakeMessage();
  std::vector<char> out;
  for (auto _ : state) {
    out.resize(message.GetPayloadSize());
    message.GetPayload(out.data());
    benchmark::DoNotOptimize(out.data());
  }
}

void GetPayloadFloor(benchmark::State &state) {
  const std::string text = PayloadText(MakeMessage());
  for (auto _ : state) {
    std::istringstream in(text);
    std::ostringstream out;
    base64::decoder(1024).decode(in, out);
    benchmark::DoNotOptimize(out.str().data());
  }
}

void SetPayload(benchmark::State &state) {
  SuiteMessage message("kestro.SuiteMessage.x");
  const std::string payload = PayloadBytes();
  for (auto _ : state) message.SetPayload(payload.data(), payload.size());
}

void SetPayloadFloor(benchmark::State &state) {
  const std::string payload = PayloadBytes();
  for (auto _ : state) {
    std::istringstream in(payload);
    std::ostringstream out;
    base64::encoder(1024).encode(in, out);
    benchmark::DoNotOptimize(out.str().data());
  }
}

// Console output as usual, then each operation's time over its floor's.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &run : runs) {
      if (run.run_type == Run::RT_Iteration)
        m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
  }

  void PrintRatios(const std::vector<std::string> &operations) const {
    std::printf("\nTime over the floor of the same work done straight with rapidxml and libb64:\n");
    for (const std::string &operation : operations) {
      const auto done = m_times.find(operation);
      const auto floor = m_times.find(operation + "Floor");
      if (done == m_times.end() || floor == m_times.end() || floor->second <= 0) continue;
      std::printf("  %-14s %6.2fx\n", operation.c_str(), done->second / floor->second);
    }
  }

 private:
  std::map<std::string, double> m_times;
};

}  // namespace

int main(int argc, char **argv) {
  const std::vector<std::pair<std::string, void (*)(benchmark::State &)>> benchmarks = {
      {"ToXml", ToXml},
      {"ToXmlFloor", ToXmlFloor},
      {"CreateMessage", CreateMessage},
      {"CreateMessageFloor", CreateMessageFloor},
      {"GetPayload", GetPayload},
      {"GetPayloadFloor", GetPayloadFloor},
      {"SetPayload", SetPayload},
      {"SetPayloadFloor", SetPayloadFloor}};
  for (const auto &[name, function] : benchmarks)
    benchmark::RegisterBenchmark(name.c_str(), function);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios({"ToXml", "CreateMessage", "GetPayload", "SetPayload"});
  benchmark::Shutdown();
  return 0;
}
