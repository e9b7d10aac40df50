// Every reader given garbage, truncated, mutated or deeply nested XML, or huge
// texts: the outcome is "unchanged", INVALID or null, never a crash, a leak or
// an overread (the sanitizer build checks the last two).
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MessageTestSupport.h"
#include "SampleMessages.h"
#include "kestro/EndPoint.h"
#include "kestro/ErrorMessage.h"
#include "kestro/MessageUtil.h"
#include "kestro/SuiteMessage.h"

namespace {

using kestro_test::NamedMessage;
using ostrel::kestro::api5::EndPoint;
using ostrel::kestro::api5::INVALID_ENDPOINT;
using ostrel::kestro::api5::KestroMessage;
using ostrel::kestro::api5::MessageUtil;

std::string DataText(const KestroMessage &message) {
  return kestro_test::Written(message.GetDataSize(), [&](char *out) { message.GetData(out); });
}

std::string XmlText(const KestroMessage &message) {
  return kestro_test::Written(message.GetXmlSize(), [&](char *out) { message.ToXml(out); });
}

// Feeds the text to every reader; a reader that refuses it leaves its target
// as it was.
void ReadEverywhere(const std::string &text, bool mustRefuse) {
  for (const NamedMessage &kind : kestro_test::FilledMessages()) {
    const auto message = kind.make();
    const std::string before = kestro_test::Describe(*message);
    message->SetData(text.c_str());
    if (mustRefuse) {
      EXPECT_EQ(kestro_test::Describe(*message), before) << kind.name;
    }
    // Whatever was read must write consistent sizes.
    const std::string data = DataText(*message);
    EXPECT_GE(message->GetDataSize(), data.size() + 1) << kind.name;
  }
  const EndPoint endPoint = EndPoint::Create(text.c_str());
  if (mustRefuse) {
    EXPECT_EQ(endPoint, INVALID_ENDPOINT);
  }
  std::unique_ptr<KestroMessage> created(MessageUtil::CreateMessage(text.c_str()));
  if (mustRefuse) {
    EXPECT_EQ(created, nullptr);
  }
  std::unique_ptr<KestroMessage> byType(MessageUtil::CreateMessageByType(text.c_str()));
}

std::vector<std::string> ValidTexts() {
  std::vector<std::string> texts;
  for (const NamedMessage &kind : kestro_test::FilledMessages()) {
    const auto message = kind.make();
    texts.push_back(DataText(*message));
    texts.push_back(XmlText(*message));
  }
  EndPoint endPoint;
  texts.push_back(kestro_test::XmlOf(endPoint));
  return texts;
}

TEST(BadInput, Garbage) {
  for (const std::string &text : {std::string(""),
                                  std::string(" \n\t"),
                                  std::string("garbage"),
                                  std::string("<"),
                                  std::string("<>"),
                                  std::string("</data>"),
                                  std::string("<data"),
                                  std::string("<data/"),
                                  std::string("&amp;"),
                                  std::string("<data>&#99999999;</data>"),
                                  std::string("<data>&#x110000;</data>"),
                                  std::string("<data>&#12</data>"),
                                  std::string("<data a=></data>"),
                                  std::string("<data a='1></data>"),
                                  std::string("<!-- unterminated"),
                                  std::string("<![CDATA[ unterminated"),
                                  std::string("<!DOCTYPE x [ <!ELEMENT"),
                                  std::string("<?xml version='1.0'"),
                                  std::string("\xEF\xBB\xBF"),
                                  std::string("\xff\xfe<\x00d", 4)}) {
    ReadEverywhere(text, true);
  }
}

TEST(BadInput, EveryTruncationOfAValidText) {
  // Each text goes to the reader of its own kind, where it would be read whole.
  for (const NamedMessage &kind : kestro_test::FilledMessages()) {
    const auto source = kind.make();
    for (const std::string &text : {DataText(*source), XmlText(*source)}) {
      const auto target = kind.make();
      target->SetData("<data/>");
      const std::string before = kestro_test::Describe(*target);
      for (std::size_t length = 0; length < text.size(); ++length) {
        const std::string prefix = text.substr(0, length);
        target->SetData(prefix.c_str());
        ASSERT_EQ(kestro_test::Describe(*target), before) << kind.name << ": " << prefix;
        ASSERT_EQ(std::unique_ptr<KestroMessage>(MessageUtil::CreateMessage(prefix.c_str())),
                  nullptr)
            << prefix;
      }
    }
  }
  const std::string endPoint = kestro_test::XmlOf(EndPoint());
  for (std::size_t length = 0; length < endPoint.size(); ++length) {
    EXPECT_EQ(EndPoint::Create(endPoint.substr(0, length).c_str()), INVALID_ENDPOINT);
  }
}

TEST(BadInput, DeepNesting) {
  for (std::size_t depth : {65u, 1000u, 100000u}) {
    std::string nested;
    for (std::size_t i = 0; i < depth; ++i) nested += "<data><error>";
    ReadEverywhere(nested, true);
    for (std::size_t i = 0; i < depth; ++i) nested += "</error></data>";
    ReadEverywhere(nested, true);
    ReadEverywhere(
        "<message><type>kestro.ErrorMessage</type><appId/><appVersion/>" + nested + "</message>",
        true);
  }
}

TEST(BadInput, MutationsOfValidTexts) {
  std::mt19937 random(20240611);  // fixed: the same inputs on every run
  const char replacements[] = {'<', '>', '&', '/', '"', '\'', '=', '!', '?', ' ', 'x', '\x80'};
  for (const std::string &text : ValidTexts()) {
    for (int round = 0; round < 40; ++round) {
      std::string mutated = text;
      for (int edits = 1 + static_cast<int>(random() % 4); edits > 0; --edits) {
        const std::size_t at = random() % mutated.size();
        if (random() % 3 == 0) {
          mutated.erase(at, 1 + random() % 8);
        } else {
          mutated[at] = replacements[random() % sizeof replacements];
        }
        if (mutated.empty()) break;
      }
      ReadEverywhere(mutated, false);
    }
  }
}

TEST(BadInput, RandomBytes) {
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    std::string bytes(1 + random() % 300, '\0');
    for (char &b : bytes) b = static_cast<char>(1 + random() % 255);
    ReadEverywhere(bytes, false);
  }
}

TEST(BadInput, HugeTexts) {
  const std::string huge(4 * 1024 * 1024, 'A');
  ostrel::kestro::api5::SuiteMessage suite("kestro.SuiteMessage.big");
  suite.SetData(("<data><payload>" + huge + "</payload></data>").c_str());
  EXPECT_EQ(suite.GetPayloadSize(), huge.size() / 4 * 3 + 1);
  EXPECT_EQ(suite.GetDataSize(), DataText(suite).size() + 1);

  ostrel::kestro::api5::ErrorMessage error;
  error.SetData(("<data><error>" + huge + "</error><fault>" + huge + "</fault></data>").c_str());
  EXPECT_EQ(error.GetErrorSize(), huge.size() + 1);
  EXPECT_EQ(error.GetFaultSize(), huge.size() + 16);

  EndPoint endPoint = EndPoint::Create(
      ("<endPoint><endPointId>" + huge + "</endPointId><appId/><appVersion/></endPoint>").c_str());
  EXPECT_EQ(endPoint.GetIdSize(), huge.size() + 1);

  std::string manyEndPoints = "<data><destinations>";
  for (int i = 0; i < 2000; ++i) manyEndPoints += kestro_test::XmlOf(EndPoint());
  suite.SetData((manyEndPoints + "</destinations></data>").c_str());
  EXPECT_EQ(suite.GetDestinationCount(), 2000u);
}

}  // namespace
