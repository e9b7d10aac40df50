// Feeds one input to every reader of the message model: the factory, each
// class's SetData and EndPoint::Create. Besides crashes and sanitizer reports
// it checks that what was read writes back with exact sizes, and that the
// nesting check before parsing agrees with the parser.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "EveryMessageKind.h"
#include "Messages/XmlDocument.h"
#include "Messages/XmlNesting.h"
#include "kestro/EndPoint.h"
#include "kestro/ErrorMessage.h"
#include "kestro/GetEndPointsMessage.h"
#include "kestro/MessageUtil.h"
#include "kestro/SuiteMessage.h"

namespace {

using namespace ostrel::kestro;
using api5::KestroMessage;

void Check(bool condition) {
  if (!condition) std::abort();
}

std::string Data(const KestroMessage &message, unsigned long slack) {
  std::vector<char> buffer(message.GetDataSize());
  message.GetData(buffer.data());
  const std::string data(buffer.data());
  Check(message.GetDataSize() == data.size() + 1 + slack);
  return data;
}

// What was read writes consistent sizes, and reading the written data
// element again gives the same data element.
void CheckWritesBack(const KestroMessage &message) {
  const unsigned long slack = dynamic_cast<const api5::ErrorMessage *>(&message) ? 15 : 0;
  const std::string data = Data(message, slack);
  std::vector<char> xml(message.GetXmlSize());
  message.ToXml(xml.data());
  Check(message.GetXmlSize() == std::string(xml.data()).size() + 1 + slack);
  std::unique_ptr<KestroMessage> again(message.Clone());
  again->SetData(data.c_str());
  Check(Data(*again, slack) == data);
}

std::size_t TreeDepth(const impl::XmlNode *node) {
  std::size_t deepest = 0;
  std::vector<std::pair<const impl::XmlNode *, std::size_t>> pending;
  for (const impl::XmlNode *child = node->first_node(); child; child = child->next_sibling()) {
    pending.emplace_back(child, 1);
  }
  while (!pending.empty()) {
    const auto [element, depth] = pending.back();
    pending.pop_back();
    if (depth > deepest) deepest = depth;
    for (const impl::XmlNode *child = element->first_node(); child; child = child->next_sibling()) {
      pending.emplace_back(child, depth + 1);
    }
  }
  return deepest;
}

void CheckNesting(const char *text) {
  const std::size_t measured = impl::MeasureXmlNesting(text, static_cast<std::size_t>(-1));
  std::vector<char> buffer(text, text + std::string(text).size() + 1);
  auto document = std::make_unique<rapidxml::xml_document<char>>();
  try {
    document->parse<rapidxml::parse_no_data_nodes>(buffer.data());
  } catch (...) {
    return;
  }
  Check(TreeDepth(document.get()) == measured);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string input(reinterpret_cast<const char *>(data), size);
  const char *text = input.c_str();  // the readers take NUL-terminated texts

  if (input.size() < 64 * 1024) CheckNesting(text);

  if (std::unique_ptr<KestroMessage> message{api5::MessageUtil::CreateMessage(text)}) {
    CheckWritesBack(*message);
  }
  delete api5::MessageUtil::CreateMessageByType(text);
  for (const auto &message : kestro_fuzz::EveryKind()) {
    message->SetData(text);
    CheckWritesBack(*message);
  }
  const api5::EndPoint endPoint = api5::EndPoint::Create(text);
  std::vector<char> xml(endPoint.GetXmlSize());
  endPoint.ToXml(xml.data());
  Check(endPoint.GetXmlSize() == std::string(xml.data()).size() + 1);
  Check(api5::EndPoint::Create(xml.data()) == endPoint);
  return 0;
}
