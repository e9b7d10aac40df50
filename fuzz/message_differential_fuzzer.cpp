// Holds the message model's shortcuts to the steps they replace, on the same
// input, and aborts on the first difference:
// - MessageUtil::CreateMessage reads the envelope's parsed data element in
//   place; the reference prints it back and hands the text to SetData, which
//   prints every endpoint back and parses it again;
// - each class's SetData reads its endpoints in place; the reference prints
//   each one back and parses it again;
// - ToReprintedForm against printing an element and parsing the text again;
// - the base64 block coders against libb64's stream adaptors, and the decoded
//   size counted without decoding;
// - the quick nesting bound against the full nesting scan;
// - ToXml against the envelope assembled from the message's own parts.
// The input is read as XML up to its first NUL byte, and whole as base64.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <rapidxml/rapidxml.hpp>

#include "EveryMessageKind.h"
#include "Messages/Base64Text.h"
#include "Messages/GetEndPointsMessageAccess.h"
#include "Messages/KestroMessageCommon.h"
#include "Messages/MessageReader.h"
#include "Messages/XmlDocument.h"
#include "Messages/XmlEscape.h"
#include "Messages/XmlNesting.h"
#include "kestro/EndPoint.h"
#include "kestro/ErrorMessage.h"
#include "kestro/GetEndPointsMessage.h"
#include "kestro/MessageUtil.h"
#include "kestro/SuiteMessage.h"

namespace {

using namespace ostrel::kestro;
using api5::EndPoint;
using api5::KestroMessage;
using impl::KestroMessageCommon;
using impl::MessageReader;
using impl::XmlDocument;
using impl::XmlNode;
using Reprint = KestroMessageCommon::Reprint;

void Check(bool condition) {
  if (!condition) std::abort();
}

template <class Size, class Copy>
std::string Sized(Size size, Copy copy) {
  std::vector<char> buffer(size() + 1, '\x7f');
  copy(buffer.data());
  return std::string(buffer.data(), size());
}

std::string Text(const EndPoint &endPoint) {
  return Sized([&] { return endPoint.GetIdSize(); }, [&](char *out) { endPoint.GetId(out); }) +
         "|" +
         Sized([&] { return endPoint.GetAppIdSize(); },
               [&](char *out) { endPoint.GetAppId(out); }) +
         "|" +
         Sized([&] { return endPoint.GetAppVersionSize(); },
               [&](char *out) { endPoint.GetAppVersion(out); });
}

std::string Text(const EndPoint *endPoints, unsigned long count) {
  std::string text = std::to_string(count);
  for (unsigned long i = 0; i < count; ++i) text += "[" + Text(endPoints[i]) + "]";
  return text;
}

// Everything a caller can read from the message.
std::string Describe(const KestroMessage &message) {
  std::string text =
      Sized([&] { return message.GetTypeSize(); }, [&](char *out) { message.GetType(out); }) +
      "|" + std::to_string(message.GetScope()) + "|" +
      Sized([&] { return message.GetAppIdSize(); }, [&](char *out) { message.GetAppId(out); }) +
      "|" +
      Sized([&] { return message.GetAppVersionSize(); },
            [&](char *out) { message.GetAppVersion(out); }) +
      "|" + std::to_string(message.GetDataSize()) + "|" +
      Sized([&] { return message.GetDataSize(); }, [&](char *out) { message.GetData(out); }) +
      "|" + std::to_string(message.GetXmlSize()) + "|" +
      Sized([&] { return message.GetXmlSize(); }, [&](char *out) { message.ToXml(out); });
  if (auto *suite = dynamic_cast<const api5::SuiteMessage *>(&message)) {
    std::vector<EndPoint> destinations(suite->GetDestinationCount());
    suite->GetDestinations(destinations.data());
    text += "|" +
            Sized([&] { return suite->GetPayloadSize(); },
                  [&](char *out) { suite->GetPayload(out); }) +
            "|" + Text(suite->GetSource()) + "|" + Text(destinations.data(), destinations.size());
  } else if (auto *error = dynamic_cast<const api5::ErrorMessage *>(&message)) {
    text +=
        "|" +
        Sized([&] { return error->GetErrorSize(); }, [&](char *out) { error->GetError(out); }) +
        "|" +
        Sized([&] { return error->GetFaultSize(); }, [&](char *out) { error->GetFault(out); });
  } else if (auto *list = dynamic_cast<const impl::GetEndPointsMessage *>(&message)) {
    std::vector<EndPoint> results(list->GetResultCount());
    list->GetResult(results.data());
    text += "|" + Text(list->GetSourceEndPoint()) + "|" + Text(results.data(), results.size()) +
            "|" + std::to_string(impl::GetEndPointsMessageAccess::IsRefreshEndPoints(*list));
  } else if (auto *control = dynamic_cast<const impl::ControlMessage *>(&message)) {
    text += "|" + control->GetDecodedPayload();
  }
  return text;
}

// The envelope from the message's parts, written the way it always was.
void CheckEnvelope(const KestroMessage &message) {
  const auto text = [](unsigned long size, const std::function<void(char *)> &copy) {
    std::vector<char> buffer(size);
    copy(buffer.data());
    return std::string(buffer.data());
  };
  std::string expected = "<message><extensionId></extensionId>";
  impl::AppendXmlElement(expected, "type",
                         text(message.GetTypeSize(), [&](char *out) { message.GetType(out); }));
  impl::AppendXmlElement(expected, "scope", KestroMessageCommon::ScopeText(message.GetScope()));
  impl::AppendXmlElement(expected, "appId",
                         text(message.GetAppIdSize(), [&](char *out) { message.GetAppId(out); }));
  impl::AppendXmlElement(
      expected, "appVersion",
      text(message.GetAppVersionSize(), [&](char *out) { message.GetAppVersion(out); }));
  expected += text(message.GetDataSize(), [&](char *out) { message.GetData(out); });
  expected += "</message>";
  Check(text(message.GetXmlSize(), [&](char *out) { message.ToXml(out); }) == expected);
}

// Every kind, new, and a suite message filled first, so that a reader that
// should change nothing shows it.
std::vector<std::unique_ptr<KestroMessage>> Targets() {
  std::vector<std::unique_ptr<KestroMessage>> targets = kestro_fuzz::EveryKind();
  auto filled = std::make_unique<api5::SuiteMessage>("kestro.SuiteMessage.filled");
  filled->SetPayload("old payload");
  EndPoint old;
  old.SetId("old");
  filled->SetSource(old);
  filled->SetDestinations(&old, 1);
  targets.push_back(std::move(filled));
  return targets;
}

void CheckCreateMessage(const char *text) {
  std::unique_ptr<KestroMessage> direct(api5::MessageUtil::CreateMessage(text));
  std::unique_ptr<KestroMessage> printed(MessageReader::ReadEnvelope(text, Reprint::kPrint));
  Check(!direct == !printed);
  if (!direct) return;
  Check(Describe(*direct) == Describe(*printed));
  CheckEnvelope(*direct);
}

void CheckSetData(const char *text) {
  for (const auto &kind : Targets()) {
    std::unique_ptr<KestroMessage> direct(kind->Clone());
    std::unique_ptr<KestroMessage> printed(kind->Clone());
    direct->SetData(text);
    MessageReader::SetData(*printed, text, Reprint::kPrint);
    Check(Describe(*direct) == Describe(*printed));
    CheckEnvelope(*direct);
  }
}

struct Parsed {
  explicit Parsed(const char *text)
      : document(std::make_unique<rapidxml::xml_document<char>>()),
        ok(impl::ParseXmlText(*document, text, buffer)) {}
  std::unique_ptr<rapidxml::xml_document<char>> document;
  std::vector<char> buffer;
  bool ok;
};

// The elements from `first` on, in document order.
void Collect(XmlNode *first, std::vector<XmlNode *> &elements) {
  for (XmlNode *node = first; node; node = node->next_sibling()) {
    elements.push_back(node);
    Collect(node->first_node(), elements);
  }
}

std::vector<XmlNode *> Elements(const Parsed &parsed) {
  std::vector<XmlNode *> elements;
  Collect(parsed.document->first_node(), elements);
  return elements;
}

// The structure a reader sees: names, texts (whole, with their sizes),
// attributes and children.
std::string Tree(const XmlNode &element) {
  std::string tree = std::string(element.name(), element.name_size()) + "=" +
                     std::to_string(element.value_size()) + ":" +
                     std::string(element.value(), element.value_size()) + "(";
  for (auto *attribute = element.first_attribute(); attribute;
       attribute = attribute->next_attribute()) {
    tree += std::string(attribute->name(), attribute->name_size()) + "=" +
            std::string(attribute->value(), attribute->value_size()) + ";";
  }
  for (const XmlNode *child = element.first_node(); child; child = child->next_sibling()) {
    tree += Tree(*child) + ",";
  }
  return tree + ")";
}

constexpr std::size_t kElementsChecked = 64;

// Every element of the text as the parent of endpoints, read both ways; and
// every element in reprinted form against the element printed and parsed
// again.
void CheckElements(const char *text) {
  const Parsed reference(text);
  if (!reference.ok) return;
  const Parsed direct(text);
  Check(direct.ok);
  const std::vector<XmlNode *> printedParents = Elements(reference);
  const std::vector<XmlNode *> directParents = Elements(direct);
  Check(printedParents.size() == directParents.size());
  for (std::size_t i = 0; i < printedParents.size() && i < kElementsChecked; ++i) {
    Check(Text(KestroMessageCommon::ReadSourceEndPoint(printedParents[i], Reprint::kPrint)) ==
          Text(KestroMessageCommon::ReadSourceEndPoint(directParents[i], Reprint::kDirect)));
    unsigned long printedCount = 0, directCount = 0;
    const auto printed =
        KestroMessageCommon::ReadEndPointArray(printedParents[i], Reprint::kPrint, printedCount);
    const auto read =
        KestroMessageCommon::ReadEndPointArray(directParents[i], Reprint::kDirect, directCount);
    Check(Text(printed.get(), printedCount) == Text(read.get(), directCount));
  }

  for (std::size_t i = 0; i < printedParents.size() && i < kElementsChecked; ++i) {
    const std::string printed = impl::PrintElement(*printedParents[i]);
    const Parsed again(printed.c_str());
    const Parsed fresh(text);
    XmlNode *element = Elements(fresh)[i];
    const bool readable = impl::ToReprintedForm(*element);
    Check(readable == (again.ok && again.document->first_node() != nullptr));
    if (readable) Check(Tree(*element) == Tree(*again.document->first_node()));
  }
}

void CheckBase64(const std::string &bytes) {
  Check(impl::EncodeBase64(bytes.data(), bytes.size()) == impl::EncodeBase64Text(bytes));
  const std::string decoded = impl::DecodeBase64Text(bytes);
  Check(impl::DecodedBase64Size(bytes.data(), bytes.size()) == decoded.size());
  std::string out(decoded.size() + 1, '\0');
  Check(impl::DecodeBase64(bytes.data(), bytes.size(), &out[0]) == decoded.size());
  out.resize(decoded.size());
  Check(out == decoded);
}

void CheckNestingBound(const char *text) {
  const std::size_t length = std::strlen(text);
  const std::size_t depth = impl::MeasureXmlNesting(text, static_cast<std::size_t>(-1));
  for (std::size_t bound : {0, 1, 2, 3, 8, 64}) {
    if (impl::FewerElementStartsThan(text, length, bound)) Check(depth <= bound);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string input(reinterpret_cast<const char *>(data), size);
  const char *text = input.c_str();
  CheckCreateMessage(text);
  CheckSetData(text);
  CheckElements(text);
  CheckBase64(input);
  if (input.size() < 64 * 1024) CheckNestingBound(text);
  return 0;
}
