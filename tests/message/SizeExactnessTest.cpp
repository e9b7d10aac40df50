// GetDataSize and GetXmlSize against the text actually written, for every
// class, new and with every field filled; and the data element read back.
#include <memory>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "MessageTestSupport.h"
#include "SampleMessages.h"
#include "kestro/ErrorMessage.h"
#include "kestro/MessageUtil.h"

namespace {

using kestro_test::NamedMessage;
using ostrel::kestro::api5::ErrorMessage;
using ostrel::kestro::api5::KestroMessage;
using ostrel::kestro::api5::MessageUtil;

// The error message reports 15 bytes more than it writes.
unsigned long Slack(const KestroMessage &message) {
  return dynamic_cast<const ErrorMessage *>(&message) ? 15 : 0;
}

struct SampleCase {
  std::string name;
  std::function<std::unique_ptr<KestroMessage>()> make;
  std::function<std::unique_ptr<KestroMessage>()> makeEmpty;
};

// Test names show the case's name, not its bytes.
void PrintTo(const SampleCase &c, std::ostream *os) {
  *os << c.name;
}

std::vector<SampleCase> Samples() {
  const std::vector<NamedMessage> empty = kestro_test::EmptyMessages();
  const std::vector<NamedMessage> filled = kestro_test::FilledMessages();
  std::vector<SampleCase> samples;
  for (std::size_t i = 0; i < empty.size(); ++i) {
    samples.push_back({"New " + empty[i].name, empty[i].make, empty[i].make});
    samples.push_back({"Filled " + filled[i].name, filled[i].make, empty[i].make});
  }
  return samples;
}

class SizeExactness : public testing::TestWithParam<SampleCase> {};

TEST_P(SizeExactness, SizesMatchTheWrittenText) {
  const auto message = GetParam().make();
  const std::string data =
      kestro_test::Written(message->GetDataSize(), [&](char *out) { message->GetData(out); });
  const std::string xml =
      kestro_test::Written(message->GetXmlSize(), [&](char *out) { message->ToXml(out); });
  EXPECT_EQ(message->GetDataSize(), data.size() + 1 + Slack(*message));
  EXPECT_EQ(message->GetXmlSize(), xml.size() + 1 + Slack(*message));
  EXPECT_EQ(xml.size() - xml.rfind(data), data.size() + std::string("</message>").size());
}

TEST_P(SizeExactness, DataElementReadsBack) {
  const auto message = GetParam().make();
  const auto read = GetParam().makeEmpty();
  const std::string data =
      kestro_test::Written(message->GetDataSize(), [&](char *out) { message->GetData(out); });
  read->SetData(data.c_str());
  EXPECT_EQ(kestro_test::Written(read->GetDataSize(), [&](char *out) { read->GetData(out); }),
            data);
}

TEST_P(SizeExactness, EnvelopeReadsBack) {
  const auto message = GetParam().make();
  const std::string xml =
      kestro_test::Written(message->GetXmlSize(), [&](char *out) { message->ToXml(out); });
  std::unique_ptr<KestroMessage> read(MessageUtil::CreateMessage(xml.c_str()));
  const std::string type = KESTRO_TEXT(*message, GetType);
  if (!std::unique_ptr<KestroMessage>(MessageUtil::CreateMessageByType(type.c_str()))) {
    EXPECT_EQ(read, nullptr);  // requests are not made from their type
    return;
  }
  ASSERT_NE(read, nullptr) << xml;
  EXPECT_EQ(kestro_test::Describe(*read), kestro_test::Describe(*message));
}

INSTANTIATE_TEST_SUITE_P(EveryClass, SizeExactness, testing::ValuesIn(Samples()),
                         [](const testing::TestParamInfo<SampleCase> &info) {
                           std::string name;
                           for (char c : info.param.name) {
                             if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                           }
                           return name;
                         });

}  // namespace
