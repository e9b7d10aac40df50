// The message model's main road against the floor of the same work done
// straight with the dependencies: writing a suite message (one rapidxml
// print), reading it back (one rapidxml parse), and its payload (one libb64
// decode, one libb64 encode), and the three a message goes through between two
// hosts against the four floors. Prints the medians and each ratio at the end.
#include <cstdio>
#include <iterator>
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
#include "RatioReporter.h"

namespace {

using ostrel::kestro::api5::EndPoint;
using ostrel::kestro::api5::KestroMessage;
using ostrel::kestro::api5::MessageUtil;
using ostrel::kestro::api5::SuiteMessage;

// The generator's seed is fixed, so every call yields the same 1,024 bytes. The library's
// benchmarks and their floors call this separately and still work on identical payloads.
std::string PayloadBytes() {
  std::mt19937 random(1);
  std::string bytes(1024, '\0');
  // Keeps the low eight bits of each 32-bit output, so 0x12345678 gives 0x78. Zero bytes can
  // occur, which is why users pass the length along with the pointer.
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
  // The count must match the array above, since only a pointer to its first element is passed.
  message.SetDestinations(destinations, 2);
  return message;
}

// Asks for the size first, then lets the message fill a buffer of that size. Returning the char
// pointer builds the string up to the first NUL, so the terminator is dropped and ToXml has to
// write one.
std::string XmlOf(const KestroMessage &message) {
  std::vector<char> xml(message.GetXmlSize());
  message.ToXml(xml.data());
  return xml.data();
}

// Cuts the base64 text out of the message's data element, giving the decode floors the same input
// that GetPayload works from. It relies on a payload element written without attributes.
std::string PayloadText(const SuiteMessage &message) {
  const std::string data = [&] {
    std::vector<char> buffer(message.GetDataSize());
    message.GetData(buffer.data());
    return std::string(buffer.data());
  }();
  // The 9 is the length of the opening tag. In "<data><payload>QUJD</payload>" the tag is found at
  // 6, so the text begins at 15, the closing tag is at 19, and four characters are returned.
  const std::size_t begin = data.find("<payload>") + 9;
  return data.substr(begin, data.find("</payload>") - begin);
}

void ToXml(benchmark::State &state) {
  const SuiteMessage message = MakeMessage();
  std::vector<char> out;
  for (auto _ : state) {
    // The size query is timed too, because a caller needs it before each write. The buffer
    // outlives the iterations, so it is not allocated anew each time.
    out.resize(message.GetXmlSize());
    message.ToXml(out.data());
    benchmark::DoNotOptimize(out.data());
  }
}

// Parses once before the loop so that only printing is timed. rapidxml parses in place and its
// nodes point into the text, so the string must stay alive and unchanged while the document is
// used.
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
    // The unique_ptr owns the new message and destroys it at the end of the iteration, so the
    // timing covers building and freeing it.
    std::unique_ptr<KestroMessage> message(MessageUtil::CreateMessage(xml.c_str()));
    benchmark::DoNotOptimize(message.get());
  }
}

void CreateMessageFloor(benchmark::State &state) {
  const std::string xml = XmlOf(MakeMessage());
  std::vector<char> buffer;
  for (auto _ : state) {
    // A fresh document per pass keeps nodes from piling up in one memory pool. It lives on the
    // heap because rapidxml embeds a large initial pool in the object itself.
    auto document = std::make_unique<rapidxml::xml_document<>>();
    // Parsing writes into its buffer, so each pass needs a new copy of the XML. The extra byte is
    // the terminating NUL, where the parser stops.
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
  // The text is extracted before the loop, leaving the stream set-up, the decode and the copy made
  // by str() as the timed work.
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
  // One message is reused for all iterations, so constructing it is not part of the time.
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

// Reading back what was written, and the payload: the three operations a
// message goes through between two hosts.
void RoundTrip(benchmark::State &state) {
  const SuiteMessage message = MakeMessage();
  std::vector<char> xml, payload;
  for (auto _ : state) {
    xml.resize(message.GetXmlSize());
    message.ToXml(xml.data());
    std::unique_ptr<KestroMessage> read(MessageUtil::CreateMessage(xml.data()));
    // The cast is unchecked. It holds because the XML was written from a SuiteMessage, so a
    // different message type here would need a different cast.
    const auto &suite = static_cast<const SuiteMessage &>(*read);
    payload.resize(suite.GetPayloadSize());
    suite.GetPayload(payload.data());
    benchmark::DoNotOptimize(payload.data());
  }
}

// The four floors in one pass: print, parse, decode, encode.
void RoundTripFloor(benchmark::State &state) {
  std::string text = XmlOf(MakeMessage());
  auto printed = std::make_unique<rapidxml::xml_document<>>();
  printed->parse<rapidxml::parse_no_data_nodes>(&text[0]);
  // The decode and encode inputs are prepared here, untimed. In the loop only the parse depends on
  // an earlier step, reading what the print has just produced.
  const std::string payloadText = PayloadText(MakeMessage());
  const std::string payload = PayloadBytes();
  std::string out;
  std::vector<char> buffer;
  for (auto _ : state) {
    out.clear();
    rapidxml::print(std::back_inserter(out), *printed->first_node(), rapidxml::print_no_indenting);
    auto document = std::make_unique<rapidxml::xml_document<>>();
    // Copies the printed text with its NUL, since the parse alters the buffer and needs the
    // terminator.
    buffer.assign(out.c_str(), out.c_str() + out.size() + 1);
    document->parse<rapidxml::parse_no_data_nodes>(buffer.data());
    benchmark::DoNotOptimize(document->first_node());
    {
      std::istringstream in(payloadText);
      std::ostringstream decoded;
      base64::decoder(1024).decode(in, decoded);
      benchmark::DoNotOptimize(decoded.str().data());
    }
    {
      std::istringstream in(payload);
      std::ostringstream encoded;
      base64::encoder(1024).encode(in, encoded);
      benchmark::DoNotOptimize(encoded.str().data());
    }
  }
}

}  // namespace

int main(int argc, char **argv) {
  // These names are also the keys of the ratio table at the end of main, so renaming a benchmark
  // means changing its row there as well.
  const std::vector<std::pair<std::string, void (*)(benchmark::State &)>> benchmarks = {
      {"ToXml", ToXml},
      {"ToXmlFloor", ToXmlFloor},
      {"CreateMessage", CreateMessage},
      {"CreateMessageFloor", CreateMessageFloor},
      {"GetPayload", GetPayload},
      {"GetPayloadFloor", GetPayloadFloor},
      {"SetPayload", SetPayload},
      {"SetPayloadFloor", SetPayloadFloor},
      {"RoundTrip", RoundTrip},
      {"RoundTripFloor", RoundTripFloor}};
  for (const auto &[name, function] : benchmarks)
    kestro_bench::WithSpread(benchmark::RegisterBenchmark(name.c_str(), function));
  std::vector<char *> args = kestro_bench::WithDefaultRepetitions(argc, argv);
  // The vector holds one entry more than there are arguments, hence the minus one. Initialize then
  // lowers the count as it removes the flags it knows, and whatever remains is reported as
  // unrecognized.
  int count = static_cast<int>(args.size()) - 1;
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  kestro_bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Has to follow the run, because the reporter gathers its figures while the benchmarks execute.
  // Each row names a benchmark and the floor it is divided by.
  reporter.PrintTable({
      {"ToXml with GetXmlSize / one print", "ToXml", "ToXmlFloor", 0.5},
      {"CreateMessage / one parse", "CreateMessage", "CreateMessageFloor", 3.0},
      {"GetPayload with size / one decode", "GetPayload", "GetPayloadFloor", 1.1},
      {"SetPayload / one encode", "SetPayload", "SetPayloadFloor", 0},
      {"ToXml+CreateMessage+GetPayload / four", "RoundTrip", "RoundTripFloor", 1.0},
  });
  benchmark::Shutdown();
  return 0;
}
