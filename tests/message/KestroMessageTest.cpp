/*
 * Checks the message base class through two small subclasses that supply the data element
 * themselves. The base keeps the type, scope and app texts and writes them as an envelope,
 * escaping the texts but inserting the data element as it stands. To do so it relies on the
 * subclass's GetDataSize and GetData, and one subclass deliberately breaks their agreement. The
 * last tests check copying, where the owned texts must never end up shared between two messages.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "MessageTestSupport.h"
#include "kestro/KestroMessage.h"

namespace {

using ostrel::kestro::api5::KestroMessage;
using ostrel::kestro::api5::SUITE;

// A message kind of the host's own making, with a fixed data element.
class FixedDataMessage : public KestroMessage {
 public:
  explicit FixedDataMessage(const char *type, std::string data = "<data/>")
      : m_data(std::move(data)) {
    SetType(type);
  }
  // Returns a new object that the caller owns, made by the copy constructor, so the base class's
  // copying is used as well.
  KestroMessage *Clone() const override { return new FixedDataMessage(*this); }
  // Counts the NUL and must agree with GetData, which copies that many bytes.
  unsigned long GetDataSize() const override { return m_data.size() + 1; }
  void GetData(char *out) const override {
    if (out) std::memcpy(out, m_data.c_str(), m_data.size() + 1);
  }
  // Null becomes an empty string, since building a std::string from a null pointer is undefined.
  void SetData(const char *data) override { m_data = data ? data : ""; }

 private:
  std::string m_data;
};

TEST(KestroMessage, NewMessageHasDefaults) {
  FixedDataMessage message(KestroMessage::TYPE_PREFIX);
  EXPECT_STREQ(KestroMessage::TYPE_PREFIX, "kestro.");
  EXPECT_EQ(KESTRO_TEXT(message, GetType), "kestro.");
  EXPECT_EQ(message.GetScope(), SUITE);
  // The app texts are unset in a new message and need only the byte for the NUL.
  EXPECT_EQ(message.GetAppIdSize(), 1u);
  EXPECT_EQ(KESTRO_TEXT(message, GetAppVersion), "");
  message.GetType(nullptr);
  message.ToXml(nullptr);
}

TEST(KestroMessage, EnvelopeOfNullTexts) {
  FixedDataMessage message(nullptr);
  EXPECT_EQ(message.GetTypeSize(), 1u);
  // A null type still gets its element, so the envelope has the same shape with or without texts.
  EXPECT_EQ(kestro_test::XmlOf(message),
            "<message><extensionId></extensionId><type></type><scope>SUITE</scope>"
            "<appId></appId><appVersion></appVersion><data/></message>");
}

TEST(KestroMessage, EnvelopeEscapesTheType) {
  FixedDataMessage message("kestro.SuiteMessage.a<b>&c", "<data>x</data>");
  // The type is escaped because it is plain text. The data is already XML and goes in unchanged.
  EXPECT_EQ(kestro_test::XmlOf(message),
            "<message><extensionId></extensionId><type>kestro.SuiteMessage.a&lt;b&gt;&amp;c</type>"
            "<scope>SUITE</scope><appId></appId><appVersion></appVersion><data>x</data>"
            "</message>");
}

// A host's GetData that writes less than its size says, or nothing at all:
// the envelope ends where the data element's text ends.
class ShortDataMessage : public KestroMessage {
 public:
  explicit ShortDataMessage(bool writes) : m_writes(writes) { SetType("kestro.short"); }
  KestroMessage *Clone() const override { return new ShortDataMessage(*this); }
  // Claims 64 bytes in both modes, although at most 4 are written.
  unsigned long GetDataSize() const override { return 64; }
  // When m_writes is false the buffer is left untouched, so ToXml cannot count on any byte having
  // been set.
  void GetData(char *out) const override {
    if (out && m_writes) std::memcpy(out, "<d/>", 4);  // no NUL either
  }
  void SetData(const char *) override {}

 private:
  bool m_writes;
};

TEST(KestroMessage, EnvelopeOfAShortDataElement) {
  const std::string head =
      "<message><extensionId></extensionId><type>kestro.short</type><scope>SUITE</scope>"
      "<appId></appId><appVersion></appVersion>";
  // Size and text come from two separate temporaries, which works because the flag is their only
  // difference. The closing tag must follow directly after "<d/>", without filler from the unused
  // part of the 64 bytes.
  EXPECT_EQ(kestro_test::Written(ShortDataMessage(true).GetXmlSize(),
                                 [](char *out) { ShortDataMessage(true).ToXml(out); }),
            head + "<d/></message>");
  // With nothing written, the envelope closes right after the version element.
  EXPECT_EQ(kestro_test::Written(ShortDataMessage(false).GetXmlSize(),
                                 [](char *out) { ShortDataMessage(false).ToXml(out); }),
            head + "</message>");
}

TEST(KestroMessage, AssignmentThroughTheBaseCopiesNoOwnedText) {
  FixedDataMessage first("kestro.first");
  FixedDataMessage second("kestro.second");
  // The references have the base type, so the base's assignment operator is chosen and not the one
  // of FixedDataMessage.
  KestroMessage &target = first;
  const KestroMessage &source = second;
  target = source;  // would free the same texts twice if it copied the pointers
  EXPECT_EQ(KESTRO_TEXT(first, GetType), "kestro.first");
  EXPECT_EQ(KESTRO_TEXT(second, GetType), "kestro.second");
}

TEST(KestroMessage, CopyIsDeep) {
  FixedDataMessage original("kestro.original");
  FixedDataMessage copy(original);
  // Only the original's data is replaced, so the copy must still give the default "<data/>" along
  // with the type it was copied with.
  original.SetData("<data>changed</data>");
  EXPECT_EQ(KESTRO_TEXT(copy, GetType), "kestro.original");
  EXPECT_EQ(kestro_test::DataOf(copy), "<data/>");
}

}  // namespace
